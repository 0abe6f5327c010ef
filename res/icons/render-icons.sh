#!/usr/bin/env bash
# Renders the icon's PNG sizes from the two drawings beside this script. The PNGs are kept in
# the repository, so a build needs no SVG renderer; run this after changing a drawing (it needs
# rsvg-convert, from Debian's librsvg2-bin). The 32 x 32 picture is the program's own
# ../ratiobooks.png, which the drawings follow.
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert -w 16 -h 16 ratiobooks-16.svg -o ratiobooks-16.png
for size in 22 24 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" ratiobooks.svg -o "ratiobooks-$size.png"
done
