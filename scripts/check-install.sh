#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the program, its desktop entry and its icons are
# where the desktop looks for them.
# usage: check-install.sh BUILD_DIR
set -euo pipefail
build="${1:?build folder}"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install: $*" >&2; exit 1; }
entry="$prefix/share/applications/brisgard.desktop"
[[ -f $entry ]] || fail "no desktop entry"
program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
icon="$(sed -n 's/^Icon=//p' "$entry")"
[[ -x $prefix/bin/$program ]] || fail "the desktop entry starts '$program', which is not in $prefix/bin"
for size in 32 128 256; do
  file="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [[ -f $file ]] || fail "no ${size}x${size} icon '$icon'"
  grep -q "PNG image data, $size x $size" <<<"$(file "$file")" || fail "$file is not a ${size}x${size} PNG"
done
desktop-file-validate "$entry" || fail "desktop entry not valid"
echo "install ok"
