#!/usr/bin/env bash
# Draws the launcher page's two pictures with ImageMagick and writes them into dist/assets:
# the background (baseline JFIF JPEG, 1248 x 832, three colour components) and the splash wordmark
# (8-bit RGBA PNG, 2400 x 1163, not interlaced, no text chunks). Fixed seeds: a rerun gives the same pictures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/dist/assets"
font="/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Background: a dusk sky over two mountain ridges and a fortress, warm light low on the horizon.
w=1248 h=832
convert -size ${w}x${h} gradient:'#1c120b'-'#7a4c26' "$work/sky.png"
convert -size ${w}x${h} -seed 7 plasma:'#808080'-'#808080' -colorspace gray -blur 0x18 -level 30%,70% "$work/clouds.png"
convert -size 2000x1200 radial-gradient:'#c8843e'-black -crop ${w}x${h}+376+80 +repage "$work/glow.png"
ridge() { # $1 seed, $2 base height, $3 amplitude, $4 colour, $5 file
  awk -v seed="$1" -v base="$2" -v amp="$3" -v w=$w -v h=$h 'BEGIN {
    srand(seed); printf "polygon 0,%d", h
    y = base
    for (x = 0; x <= w; x += 24) { y += (rand() - 0.5) * amp; if (y < base - amp * 2) y = base - amp * 2; if (y > base + amp) y = base + amp; printf " %d,%d", x, y }
    printf " %d,%d", w, h }' >"$work/ridge.txt"
  convert -size ${w}x${h} xc:none -fill "$4" -draw "$(cat "$work/ridge.txt")" "$5"
}
ridge 3 520 60 '#2b1b10' "$work/far.png"
ridge 11 640 80 '#120c08' "$work/near.png"
# The fortress on the near ridge: a keep, two towers with battlements, a lit window.
convert -size ${w}x${h} xc:none -fill '#0d0906' \
  -draw "rectangle 560,470 690,660" -draw "rectangle 520,520 570,660" -draw "rectangle 680,510 730,660" \
  -draw "rectangle 560,455 578,470" -draw "rectangle 596,455 614,470" -draw "rectangle 632,455 650,470" -draw "rectangle 668,455 690,470" \
  -draw "rectangle 520,505 532,520" -draw "rectangle 546,505 558,520" -draw "rectangle 680,495 692,510" -draw "rectangle 716,495 730,510" \
  -draw "polygon 612,380 598,455 626,455" \
  -fill '#e6a850' -draw "rectangle 618,530 628,548" -draw "rectangle 540,560 548,572" "$work/fort.png"
convert "$work/sky.png" "$work/clouds.png" -compose soft-light -composite \
  "$work/glow.png" -compose screen -composite \
  "$work/far.png" -compose over -composite \
  "$work/fort.png" -compose over -composite \
  "$work/near.png" -compose over -composite \
  -seed 5 -attenuate 0.35 +noise Gaussian \
  -colorspace sRGB -type TrueColor -strip -interlace none -sampling-factor 2x2 -quality 90 \
  "JPEG:$out/launcher-bg-CaBda1ud.jpg"

# Wordmark: gold letters with a dark rim and a soft glow, an ornament line below; transparent elsewhere.
w=2400 h=1163
convert -size ${w}x${h} xc:black -fill white -font "$font" -pointsize 380 -kerning 14 -gravity center -annotate +0-90 'Valdrune' \
  -gravity northwest -draw "rectangle 430,790 1080,804" -draw "rectangle 1320,790 1970,804" \
  -draw "polygon 1200,735 1262,797 1200,859 1138,797" -draw "polygon 1090,797 1110,777 1130,797 1110,817" \
  -draw "polygon 1270,797 1290,777 1310,797 1290,817" "$work/mask.png"
convert -size ${w}x${h} gradient:'#fbe9b4'-'#9c6a2a' "$work/gold.png"
convert "$work/gold.png" "$work/mask.png" -alpha off -compose copy-opacity -composite "$work/letters.png"
convert "$work/mask.png" -morphology dilate disk:7 "$work/rim-mask.png"
convert -size ${w}x${h} xc:'#2a1608' "$work/rim-mask.png" -alpha off -compose copy-opacity -composite "$work/rim.png"
convert "$work/mask.png" -morphology dilate disk:10 -blur 0x40 -evaluate multiply 0.55 "$work/glow-mask.png"
convert -size ${w}x${h} xc:'#e0b15a' "$work/glow-mask.png" -alpha off -compose copy-opacity -composite "$work/halo.png"
convert "$work/halo.png" "$work/rim.png" -compose over -composite "$work/letters.png" -compose over -composite \
  -strip -interlace none -define png:exclude-chunks=all -depth 8 "PNG32:$out/newlogo-BgY1Y7Ya.png"
