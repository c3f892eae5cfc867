#!/usr/bin/env bash
# Renders the pack artwork and the Kivet tab image from their SVG sources into
# resources/images (needs rsvg-convert from Debian's librsvg2-bin). The PNGs are
# committed, so the build never needs this script.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../images"
mkdir -p "$out"
for tag in velvet blue glass tape copper garden salt; do
    rsvg-convert -w 334 -h 334 "$here/pack-$tag.svg" -o "$out/pack_$tag.png"
done
rsvg-convert -w 200 -h 87 "$here/kivet-tab.svg" -o "$out/kivet_tab.png"
