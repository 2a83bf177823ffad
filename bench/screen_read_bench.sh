#!/usr/bin/env bash
# What each way of reading the screen costs under Wine: ScreenRead_bench.exe
# once per way on one Xvfb 1920x1080x24, with the X server's CPU over the
# same reads. Medians of REPS runs of READS reads each.
#   bench/screen_read_bench.sh [READS] [REPS]
# Prints: area, band rows (0 = one copy), depth, CPU ms per read of the
# reading process and of Xvfb, and wall ms per read.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${KORV_BUILD_ROOT:-$top/build}
reads=${1:-60}
reps=${2:-3}
bench=$root/win32/bench/ScreenRead_bench.exe
[ -f "$bench" ] || { echo "screen_read_bench: $bench is missing; run scripts/build" >&2; exit 1; }
# shellcheck source=scripts/lib/wine.sh
. "$top/scripts/lib/wine.sh"
korv_wine_env
export WINEPREFIX=$root/win32/wineprefix-capbench
trap 'korv_wine_stop; korv_xvfb_stop' EXIT
korv_xvfb_start 1920x1080x24 || { echo "screen_read_bench: Xvfb did not start" >&2; exit 1; }
korv_prefix_init
xsetroot -mod 16 16 -fg '#30506f' -bg '#9ab0c4'
clk=$(getconf CLK_TCK)
ticks() { local s; s=$(cat "/proc/$1/stat"); s=${s##*) }; set -- $s; echo $((${12} + ${13})); }

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf '%-10s %5s %5s %12s %12s %10s\n' area band depth cpu_ms/read xvfb_ms/read wall_ms
while read -r w h band depth; do
  cpu=() xv=() wall=()
  for _ in $(seq 1 "$reps"); do
    x0=$(ticks "$korv_xvfb_pid")
    line=$(wine "$bench" "$w" "$h" "$band" "$reads" "$depth" | tr -d '\r')
    x1=$(ticks "$korv_xvfb_pid")
    cpu+=("$(awk '{print $4}' <<<"$line")")
    wall+=("$(awk '{print $6}' <<<"$line")")
    xv+=("$(awk -v t=$((x1 - x0)) -v c="$clk" -v n="$reads" 'BEGIN {printf "%.3f", t * 1000 / c / (n + 1)}')")
  done
  printf '%-10s %5s %5s %12s %12s %10s\n' "${w}x$h" "$band" "$depth" \
    "$(printf '%s\n' "${cpu[@]}" | median)" "$(printf '%s\n' "${xv[@]}" | median)" "$(printf '%s\n' "${wall[@]}" | median)"
done <<'EOF'
1920 1080 0 32
1920 1080 51 32
1920 1080 -51 32
1920 1080 -68 32
1920 1080 -135 32
1920 1080 0 16
1920 1080 -51 16
1000 880 0 32
1000 880 -130 32
1920 880 0 32
1920 68 0 32
1920 1 0 32
EOF
