#!/usr/bin/env bash
# Compiles the Windows resource script with mingw's windres and checks what the program file would carry:
# the icon group with six images, the common-controls manifest and the version block.
set -euo pipefail
out="${1:?output folder}"
cd "$(dirname "$0")/../windows"
mkdir -p "$out"
x86_64-w64-mingw32-windres --preprocessor=cpp -O res -i valdrune.rc -o "$out/valdrune.res"
x86_64-w64-mingw32-windres -J res -i "$out/valdrune.res" -O rc -o "$out/valdrune.decompiled.rc"
rc="$out/valdrune.decompiled.rc"
fail() { echo "windows resources: $*" >&2; exit 1; }
[[ $(grep -c 'RT_ICON' "$rc") -eq 6 ]] || fail "expected six icon images"
grep -q 'RT_GROUP_ICON' "$rc" || fail "no icon group"
grep -q 'RT_MANIFEST' "$rc" || fail "no manifest"
grep -q 'FILEVERSION 0, 1, 1, 0' "$rc" || fail "file version"
grep -q 'PRODUCTVERSION 0, 1, 1, 0' "$rc" || fail "product version"
for key in CompanyName FileDescription ProductName; do
  grep -q "VALUE \"$key\", \"Valdrune\"" "$rc" || fail "$key"
done
grep -q 'VALUE "Translation", 0x0, 1200' "$rc" || fail "language-neutral Unicode translation"
grep -q 'Microsoft.Windows.Common-Controls' valdrune.manifest || fail "manifest content"
echo "windows resources ok"
