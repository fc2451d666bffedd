#!/usr/bin/env bash
# Draws the two title-bar pictures of the window: 40 x 40 PNGs with alpha,
# white on a transparent ground. Run from anywhere; writes beside this script.
set -euo pipefail
cd "$(dirname "$0")"
ring=(-fill none -stroke white -strokewidth 3 -draw "circle 20,20 20,3")
# img_Quit: a white ring holding a white diagonal cross.
convert -size 40x40 xc:none "${ring[@]}" \
  -draw "line 13,13 27,27" -draw "line 27,13 13,27" \
  -define png:color-type=6 img_Quit.png
# img_Exit: a white ring holding a left-pointing arrow.
convert -size 40x40 xc:none "${ring[@]}" \
  -draw "line 12,20 28,20" -draw "line 12,20 19,13" -draw "line 12,20 19,27" \
  -define png:color-type=6 img_Exit.png
# vaz_ez.png, the desktop entry's icon: the title picture img_Quit on a square
# of the title bar's colour (153,180,209), so the white ring shows on a light menu.
convert -size 48x48 xc:none -fill 'rgb(153,180,209)' -draw "roundrectangle 0,0 47,47 8,8" \
  img_Quit.png -gravity center -composite -depth 8 -define png:color-type=6 vaz_ez.png
# vaz_ez.ico, the programs' icon on Windows: the same picture drawn at 256 x 256
# (every length of the 48 px one times 16/3), then scaled to each size of the icon.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 256x256 xc:none -fill 'rgb(153,180,209)' -draw "roundrectangle 0,0 255,255 43,43" \
  -fill none -stroke white -strokewidth 16 -draw "circle 128,128 128,37" \
  -draw "line 90,90 166,166" -draw "line 166,90 90,166" \
  -depth 8 -define png:color-type=6 "$work/vaz_ez-256.png"
# Each size a PNG in the icon (as Windows Vista and later read them): a tenth of
# the bytes of bitmaps, which ImageMagick would write.
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  convert "$work/vaz_ez-256.png" -resize "${size}x$size" -depth 8 -define png:color-type=6 "$work/$size.png"
done
python3 - "$work" "${sizes[@]}" <<'ICO'
import struct, sys
work, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
images = [open(f"{work}/{s}.png", "rb").read() for s in sizes]
# ICONDIR, then an ICONDIRENTRY per image (a width of 256 is written as 0), then the images.
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open("vaz_ez.ico", "wb").write(out + b"".join(images))
ICO
