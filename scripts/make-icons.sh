#!/usr/bin/env bash
# Draws the launcher's icon artwork (a golden rune on a dark shield) and writes every icon file the program and
# its bundle use: icons/*.png, icons/icon.ico (16–256 px), icons/icon.icns, and icons/32x32.rgba, the raw
# 32 x 32 RGBA pixels of the default window icon. The results are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")/../icons"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

convert -size 1024x1024 xc:none \
  -fill '#141b2d' -draw 'roundrectangle 40,40 984,984 190,190' \
  -fill none -stroke '#c9a24a' -strokewidth 34 -draw 'roundrectangle 92,92 932,932 150,150' \
  -stroke none -fill '#e3bd62' \
  -draw 'polygon 250,250 395,250 512,640 629,250 774,250 560,820 464,820' \
  -fill '#9c7a2e' -draw 'polygon 464,820 560,820 512,700' \
  -fill '#e3bd62' -draw 'rectangle 472,150 552,235' \
  "$work/master.png"

for size in 16 24 32 48 64 128 256 512 1024; do
  convert "$work/master.png" -resize ${size}x${size} -define png:color-type=6 -strip "PNG32:$work/$size.png"
done
cp "$work/32.png" 32x32.png
cp "$work/128.png" 128x128.png
cp "$work/256.png" 128x128@2x.png
convert "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/256.png" icon.ico

# The window icon must be fully opaque: flatten onto the shield's colour.
convert "$work/32.png" -background '#141b2d' -alpha remove -alpha on -depth 8 "RGBA:32x32.rgba"

# ICNS: a header and PNG-encoded entries (ic07 128, ic08 256, ic09 512, ic10 1024 px).
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
entries = b""
for kind, size in ((b"ic07", 128), (b"ic08", 256), (b"ic09", 512), (b"ic10", 1024)):
    data = open(f"{work}/{size}.png", "rb").read()
    entries += kind + struct.pack(">I", 8 + len(data)) + data
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", 8 + len(entries)) + entries)
PY
ls -l
