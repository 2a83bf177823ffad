#!/usr/bin/env bash
# soak_high.sh [MINUTES]: the real recorder at the high preset for MINUTES
# (default 60) on a 1920x1080 Xvfb while the screen changes all the time;
# prints the recorder's memory over time, whether it lived through the run
# and whether the finished file is valid. Build first (scripts/build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-60}
tree=${KORV_BUILD_ROOT:-$top/build}/win32
bench=$tree/bench/Soak_bench.exe
[ -f "$bench" ] || { echo "soak_high: $bench is missing; run scripts/build" >&2; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$tree/wineprefix}
export KORV_SCREEN=1920x1080x24
# The stop of a long run compresses up to 1 GiB: give it time.
export KORV_WINE_TIMEOUT=$((minutes * 60 + 1200))
exec "$top/cmake/wine-run" "$bench" "$minutes"
