#!/usr/bin/env bash
# Remakes docs/demo-frame.png, the README's picture: one frame that the run command wrote
# into demo-frames/ (bash tools/run.sh), reduced to a small grey PNG. Needs ImageMagick
# (apt-get install imagemagick).
#   tools/readme-picture.sh [frame]    default demo-frames/frame-003.png
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
frame="${1:-demo-frames/frame-003.png}"
if ! command -v convert > /dev/null; then
    echo "needs ImageMagick's convert: apt-get install imagemagick" >&2
    exit 1
fi
mkdir -p docs
convert "$frame" -resize 50% -colorspace Gray -colors 16 -strip docs/demo-frame.png
echo "wrote docs/demo-frame.png ($(stat -c %s docs/demo-frame.png) bytes) from $frame"
