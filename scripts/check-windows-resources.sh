#!/usr/bin/env bash
# Compiles the Windows resource script with mingw's windres and checks what the program file would carry:
# the icon group with six images, the application manifest and the version block.
# usage: check-windows-resources.sh OUTPUT_FOLDER VERSION   (VERSION as project() gives it, e.g. 0.1.1)
# Exits 77 (skipped) when the MinGW tools are not installed.
set -euo pipefail
out="${1:?output folder}"
version="${2:?version}"
windres=x86_64-w64-mingw32-windres
if ! command -v "$windres" >/dev/null; then
  echo "skipped: $windres is not installed (Debian package binutils-mingw-w64-x86-64)"
  exit 77
fi
cd "$(dirname "$0")/../windows"
IFS=. read -r major minor patch <<<"$version"
numbers="$major,$minor,${patch:-0},0"
mkdir -p "$out"
"$windres" --preprocessor=cpp -DVALDRUNE_VERSION_NUMBERS="$numbers" -DVALDRUNE_VERSION="$version" \
  -O res -i valdrune.rc -o "$out/valdrune.res"
"$windres" -J res -i "$out/valdrune.res" -O rc -o "$out/valdrune.decompiled.rc"
rc="$out/valdrune.decompiled.rc"
fail() { echo "windows resources: $*" >&2; exit 1; }
[[ $(grep -c 'RT_ICON' "$rc") -eq 6 ]] || fail "expected six icon images"
grep -q 'RT_GROUP_ICON' "$rc" || fail "no icon group"
grep -q 'RT_MANIFEST' "$rc" || fail "no manifest"
grep -q "FILEVERSION $major, $minor, ${patch:-0}, 0" "$rc" || fail "file version"
grep -q "PRODUCTVERSION $major, $minor, ${patch:-0}, 0" "$rc" || fail "product version"
for key in CompanyName FileDescription ProductName; do
  grep -q "VALUE \"$key\", \"Valdrune\"" "$rc" || fail "$key"
done
for key in FileVersion ProductVersion; do
  grep -q "VALUE \"$key\", \"$version\"" "$rc" || fail "$key"
done
for key in InternalName OriginalFilename; do
  grep -q "VALUE \"$key\", \"brisgard.exe\"" "$rc" || fail "$key"
done
grep -q 'VALUE "Translation", 0x0, 1200' "$rc" || fail "language-neutral Unicode translation"

# The manifest as it is compiled in: the resource's bytes, taken from the .res file.
python3 - "$out/valdrune.res" <<'PY' || fail "manifest content"
import re, struct, sys
import xml.etree.ElementTree as ET

data = open(sys.argv[1], "rb").read()
manifest = None
at = 0
while at + 8 <= len(data):
    size, header = struct.unpack_from("<II", data, at)
    type_field = data[at + 8 : at + 12]
    if type_field[:2] == b"\xff\xff" and struct.unpack_from("<H", type_field, 2)[0] == 24:
        manifest = data[at + header : at + header + size]
    at += (header + size + 3) & ~3
if manifest is None:
    sys.exit("no manifest resource")
root = ET.fromstring(manifest)
text = {el.tag.split("}")[1]: (el.text or "").strip() for el in root.iter() if "}" in el.tag}
levels = [el.get("level") for el in root.iter() if el.tag.endswith("requestedExecutionLevel")]
systems = {el.get("Id") for el in root.iter() if el.tag.endswith("supportedOS")}
checks = {
    "common controls 6": any(el.get("name") == "Microsoft.Windows.Common-Controls" for el in root.iter()),
    "PerMonitorV2": text.get("dpiAwareness") == "PerMonitorV2",
    "UTF-8 code page": text.get("activeCodePage") == "UTF-8",
    "long paths": text.get("longPathAware") == "true",
    "asInvoker": levels == ["asInvoker"],
    "Windows 10 and 11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in systems,
}
missing = [name for name, ok in checks.items() if not ok]
if missing:
    sys.exit("manifest lacks: " + ", ".join(missing))
PY
echo "windows resources ok"
