#!/bin/bash
# workload_pictures.sh DISPLAY SECONDS - photo-like screen content, no WM needed: a
# 960x720 picture window whose picture (a seeded colour plasma, thousands of colours)
# changes once a second, over a grey background. Stops after SECONDS.
set -u; export DISPLAY=$1; n=$2; D=$(mktemp -d)
for k in 1 2 3 4 5; do convert -size 960x720 -seed "$k" plasma:fractal "$D/p$k.png"; done
xsetroot -solid '#808080'
trap 'kill $P 2>/dev/null; wait 2>/dev/null; rm -rf "$D"' EXIT
display -geometry +480+180 -title wl_pic "$D/p1.png" & P=$!
for _ in $(seq 100); do xdotool search --name wl_pic >/dev/null 2>&1 && break; sleep 0.05; done
echo go; t0=$(date +%s%N)
for ((i=1; i<n; i++)); do                        # one picture a second
  d=$(( t0 + i*1000000000 - $(date +%s%N) )); ((d>0)) && sleep "$(printf '%d.%09d' $((d/1000000000)) $((d%1000000000)))"
  display -geometry +480+180 -title wl_pic "$D/p$(( i % 5 + 1 )).png" & Q=$!
  sleep 0.2; kill $P 2>/dev/null; P=$Q
done
d=$(( t0 + n*1000000000 - $(date +%s%N) )); ((d>0)) && sleep "$(printf '%d.%09d' $((d/1000000000)) $((d%1000000000)))"
