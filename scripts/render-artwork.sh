#!/usr/bin/env bash
# Renders the splash picture and the program icon from their SVG sources into
# the PNG files the window front loads. Run from anywhere; the PNGs are kept in
# the repository, so this is needed only after an SVG changes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
res="$root/src/gui/resources"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "installing: librsvg2-bin"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends librsvg2-bin
fi

# The splash picture keeps its alpha channel: where it is transparent the
# desktop (or, without a compositor, the cream window) shows through.
rsvg-convert --width 600 --height 400 --format png \
  --output "$res/splash.png" "$res/splash.svg"

mkdir -p "$res/icons"
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$res/icons/tessar-$size.png" "$res/tessar.svg"
done
echo "rendered: $res/splash.png and $res/icons/tessar-{16,32,48,64,128,256}.png"
