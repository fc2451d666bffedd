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
