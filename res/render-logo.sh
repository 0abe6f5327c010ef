#!/usr/bin/env bash
# Draws the menu-bar logo twice and three times the size of logo.png, the same picture in the
# same 16 colours, for screens of 150 % to 300 %: logo@2x.png, logo@3x.png and their 16-colour
# bitmaps logo-2x.bmp and logo-3x.bmp for the Windows program. Run in res/ after a change of
# logo.png; needs ImageMagick and the DejaVu fonts.
set -euo pipefail
font=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-BoldOblique.ttf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The standard 16-colour palette, which every picture is drawn in.
convert xc:'#000000' xc:'#800000' xc:'#008000' xc:'#808000' xc:'#000080' xc:'#800080' \
  xc:'#008080' xc:'#C0C0C0' xc:'#808080' xc:'#FF0000' xc:'#00FF00' xc:'#FFFF00' \
  xc:'#0000FF' xc:'#FF00FF' xc:'#00FFFF' xc:'#FFFFFF' +append "$work/palette.png"
for n in 2 3; do
  # The lettering where logo.png has it: 163 x 9 pixels from (75, 4), with its black shadow one
  # pixel (n here) to the right and below.
  w=$((163 * n)) h=$((9 * n))
  convert -background none -fill '#FF0000' -font "$font" -pointsize 400 label:'TALLNOX RATIOBOOKS' \
    -trim +repage -resize "$((w - n))x$((h - n))!" "$work/red.png"
  convert "$work/red.png" -fill black -colorize 100 "$work/black.png"
  convert -size "$((240 * n))x$((18 * n))" xc:'#C0C0C0' \
    "$work/black.png" -geometry "+$((75 * n + n))+$((4 * n + n))" -composite \
    "$work/red.png" -geometry "+$((75 * n))+$((4 * n))" -composite \
    -fill black -draw "rectangle $((4 * n)),$((2 * n)) $((14 * n - 1)),$((14 * n - 1))" \
    -fill '#FF0000' -draw "rectangle $((5 * n)),$((3 * n)) $((13 * n - 1)),$((13 * n - 1))" \
    -fill black -draw "rectangle $((7 * n)),$((3 * n)) $((8 * n - 1)),$((13 * n - 1))" \
    -fill '#800000' -draw "rectangle 0,$((16 * n)) $((240 * n - 1)),$((17 * n - 1))" \
    -fill black -draw "rectangle 0,$((17 * n)) $((240 * n - 1)),$((18 * n - 1))" \
    +dither -remap "$work/palette.png" "$work/logo.png"
  convert "$work/logo.png" +dither -remap "$work/palette.png" -define png:color-type=3 "logo@${n}x.png"
  convert "logo@${n}x.png" -type Palette BMP3:"logo-${n}x.bmp"
done
