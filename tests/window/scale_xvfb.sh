#!/usr/bin/env bash
# The grid at a desktop scale of 100 %, 125 %, 150 % and 175 % on a 1920 x 1080
# and a 1280 x 800 screen (Xvfb), drawn as the design's layout scaled: in row 1
# every cell from H to ms keeps its right border (the dark line of its raised
# edge) and the height of the text "001" over the height of its number cell
# stays within 5 % of what it is at 100 % on that screen.
# Usage: scale_xvfb.sh PATH/TO/VAZ_EZ OUTPUT_DIR SCALING [LAUNCHER...]
#   SCALING qt:   the desktop's scale is QT_SCALE_FACTOR (Linux);
#   SCALING wine: it is the wine prefix's LogPixels (LAUNCHER: tools/wine-run.sh).
set -euo pipefail
program=$1
out=$2
scaling=$3
shift 3
. "$(dirname "$0")/smoke_start.sh"
for tool in Xvfb xauth xdotool import convert awk unshare; do
  command -v "$tool" >/dev/null || { echo "$(basename "$0") needs $tool (tools/setup.sh installs it)" >&2; exit 1; }
done
case $scaling in qt | wine) ;; *) echo "SCALING is qt or wine, not $scaling" >&2; exit 1 ;; esac
rm -rf "$out"
mkdir -p "$out"
smoke_shield

. "$(dirname "$0")/screen_helpers.sh"
aqua="srgb(0,255,255)"
fail=0
trap screen_stop EXIT

for row in "1920x1080 1" "1920x1080 1.25" "1920x1080 1.5" "1920x1080 1.75" \
           "1280x800 1" "1280x800 1.25" "1280x800 1.5" "1280x800 1.75"; do
  read -r size scale <<<"$row"
  [ "$scale" = 1 ] && reference=
  case="$size at scale $scale"
  dir=$out/$size-$scale
  mkdir -p "$dir/app"
  cp "$program" "$dir/app/"
  exe=$dir/app/$(basename "$program")
  screen_start "$dir" "$size"
  if [ "$scaling" = qt ]; then
    QT_SCALE_FACTOR=$scale "${shielded[@]}" "$@" "$exe" >"$dir/vaz_ez.out" 2>"$dir/vaz_ez.err" &
  else
    DOV_WINE_LOGPIXELS=$(awk -v s="$scale" 'BEGIN { print int(s * 96 + 0.5) }') \
      "${shielded[@]}" "$@" "$exe" >"$dir/vaz_ez.out" 2>"$dir/vaz_ez.err" &
  fi
  app=$!
  screen_drawn "$dir" || { screen_stop; continue; }
  shoot "$dir/grid.png"
  at() { design_at "$drawn" "$1" "$2"; }

  # Row 1 across its middle, from the hour cell's left to the scroll bar: the
  # runs of the dark edge colour, one per cell.
  read -r x0 y0 <<<"$(at 316 104)"
  read -r x1 _ <<<"$(at 671 104)"
  runs=$(convert "$dir/grid.png" -crop "$((x1 - x0))x1+$x0+$y0" +repage -colorspace Gray -threshold 70% -depth 8 txt:- |
    awk 'NR > 1 { d = $0 ~ /#000000/; if (d && !was) n++; was = d } END { print n + 0 }')
  check "every cell of row 1 from H to ms has its right border" "$( [ "$runs" = 4 ] && echo ok)" "$runs dark edges across the row in $dir/grid.png"

  # "001" in its number cell: the text's height over the aqua inside the cell.
  # A row of the text counts by its darkest pixel (an edge the font smooths
  # counts in part), so that the height is not whole pixels only.
  read -r cx cy <<<"$(at 12 76)"
  read -r cx1 cy1 <<<"$(at 101 132)"
  convert "$dir/grid.png" -crop "$((cx1 - cx))x$((cy1 - cy))+$cx+$cy" +repage "$dir/cell.png"
  read -r aw ah ax ay <<<"$(box "$dir/cell.png" "$aqua")"
  th=$(convert "$dir/cell.png" -crop "${aw}x${ah}+${ax}+${ay}" +repage -colorspace Gray -depth 8 txt:- |
    awk -F'[:(,)]+' 'NR == 2 { ground = $4 } NR > 1 { d = (ground - $4) / ground; if (d > dark[$2]) dark[$2] = d }
                     END { for (y in dark) if (dark[y] > 0.1) h += dark[y]; printf "%.2f", h }')
  ratio=$(awk -v t="$th" -v a="$ah" 'BEGIN { printf "%.4f", (a > 0 ? t / a : 0) }')
  if [ -z "$reference" ]; then
    reference=$ratio
    check "text and cell of row 1 measured" "$(awk -v t="$th" -v a="$ah" 'BEGIN { exit !(t > 0 && a > 0) }' && echo ok)" "text $th of cell $ah: $ratio"
  else
    check "text to cell as at 100 % (within 5 %)" \
      "$(awk -v r="$ratio" -v f="$reference" 'BEGIN { q = r / f; exit !(q > 0.95 && q < 1.05) }' && echo ok)" \
      "text $th of cell $ah: $ratio, at 100 %: $reference"
  fi
  screen_stop
done
exit $fail
