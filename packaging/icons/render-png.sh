#!/usr/bin/env bash
# Renders kelvo.svg at the hicolor theme's sizes (needs rsvg-convert from librsvg2-bin). The PNGs
# are kept in the repository, so building Kelvo does not need it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" kelvo.svg -o "kelvo-$size.png"
done
