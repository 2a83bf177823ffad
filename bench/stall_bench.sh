#!/usr/bin/env bash
# Stall benchmark: whether a recording keeps time when the recorder stands
# still. The real recorder (korvane.exe under Wine, driven by
# CaptureBenchDriver) records the scrolling workload (../shared/bench) on its
# own Xvfb 1920x1080x24; STALL_AT seconds after the first frame its Wine
# process is stopped (SIGSTOP) for STALL seconds, then goes on (SIGCONT). Two
# configurations: the normal preset, and the high preset with Xvfb, the
# recorder, its wineserver and the workload all on core 0 (taskset -c 0).
# Each file is then played to its end in its own player (PlayTime_bench, on a
# fresh Xvfb) and timed.
#   bench/stall_bench.sh [--before ROOT] [--reps N] [--seconds N] [--stall N] [--stall-at N]
#                        [--configs LIST] [--out FILE] [--workload-dir DIR] [--keep]
# ROOT is another build root (for example the build of main before a change):
# its recorder and driver run beside this tree's, repetition by repetition.
# Configs: normal, high-pinned. Prints a Markdown table of medians per build
# and configuration: frames, interval, recorded time, |frames x interval -
# recorded time| and the playing time, and writes it to --out.
# Needs scripts/setup and scripts/build first. Not part of scripts/test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${KORV_BUILD_ROOT:-$top/build}

before=""
reps=3
seconds=13
stall=3
stall_at=4
configs=normal,high-pinned
out=$root/stallbench/stall-bench.md
workload_dir=$top/../shared/bench
keep=0
usage() { sed -n '2,17s/^# \{0,1\}//p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --stall) stall=$2; shift 2 ;;
    --stall-at) stall_at=$2; shift 2 ;;
    --configs) configs=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --workload-dir) workload_dir=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done
for n in "$reps" "$seconds" "$stall" "$stall_at"; do [[ $n =~ ^[0-9]+$ ]] || usage; done
[ "$stall_at" -lt "$seconds" ] || { echo "stall_bench: the stall must start before the end" >&2; exit 2; }
IFS=, read -r -a config_list <<<"$configs"
for c in "${config_list[@]}"; do
  case $c in normal | high-pinned) ;; *) echo "stall_bench: unknown configuration $c" >&2; exit 2 ;; esac
done

builds=(after)
declare -A build_root=([after]=$root)
if [ -n "$before" ]; then
  builds=(before after)
  build_root[before]=$before
fi
korvtool=$root/native/tools/korvtool
playtime=$root/win32/bench/PlayTime_bench.exe
for b in "${builds[@]}"; do
  for f in "${build_root[$b]}/win32/app/korvane.exe" "${build_root[$b]}/win32/bench/CaptureBenchDriver.exe"; do
    [ -f "$f" ] || { echo "stall_bench: $f is missing; build that tree first" >&2; exit 1; }
  done
done
for f in "$korvtool" "$playtime" "$workload_dir/workload_scroll.sh"; do
  [ -f "$f" ] || { echo "stall_bench: $f is missing; run scripts/build" >&2; exit 1; }
done
for t in Xvfb wine wineserver taskset xterm xlogo xdotool xsetroot setsid; do
  command -v "$t" >/dev/null || { echo "stall_bench: $t is missing; run scripts/setup" >&2; exit 1; }
done

work=$root/stallbench/run-$(date +%Y%m%d-%H%M%S)
mkdir -p "$work" "$(dirname "$out")"
results=$work/results.tsv
: >"$results"

export WINEARCH=win32 WINEDEBUG=${KORV_WINEDEBUG:--all}
export WINEPREFIX=$root/win32/wineprefix-stallbench
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY

say() { echo "stall_bench: $*" >&2; }

# --- what one run starts, and stopping all of it --------------------------------

xvfb_pid="" display="" workload_pid="" driver_pid="" rec_pid="" wine_used=0
driver_in="" driver_out=""
pin=()  # taskset -c 0 for the pinned configuration

start_xvfb() {
  local fdfile=$work/xvfb.fd
  : >"$fdfile"
  "${pin[@]}" Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -ac 3>"$fdfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
  [ -s "$fdfile" ] || { say "Xvfb did not start"; return 1; }
  display=":$(head -n1 "$fdfile")"
}

start_workload() {  # SECONDS LOG
  "${pin[@]}" setsid bash "$workload_dir/workload_scroll.sh" "$display" "$1" >"$2" 2>&1 &
  workload_pid=$!
  for _ in $(seq 1 600); do
    grep -qx go "$2" && return 0
    kill -0 "$workload_pid" 2>/dev/null || break
    sleep 0.05
  done
  say "the workload did not start (see $2)"
  return 1
}

end_run() {
  # A recorder left stopped would never end.
  if [ -n "$rec_pid" ]; then kill -CONT "$rec_pid" 2>/dev/null || true; rec_pid=""; fi
  if [ -n "$driver_in" ]; then exec {driver_in}>&-; driver_in=""; fi
  if [ -n "$driver_out" ]; then exec {driver_out}<&-; driver_out=""; fi
  if [ -n "$workload_pid" ]; then
    kill "$workload_pid" 2>/dev/null || true
    sleep 0.3
    kill -- "-$workload_pid" 2>/dev/null || true
    wait "$workload_pid" 2>/dev/null || true
    workload_pid=""
  fi
  if [ "$wine_used" = 1 ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    wine_used=0
  fi
  if [ -n "$driver_pid" ]; then wait "$driver_pid" 2>/dev/null || true; driver_pid=""; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""; fi
  display=""
}
trap end_run EXIT
trap 'exit 130' INT TERM

# A process of our prefix by its name (other prefixes are left alone).
prefix_pid() {  # NAME-PREFIX
  local p
  for p in /proc/[0-9]*; do
    [[ $(cat "$p/comm" 2>/dev/null) == "$1"* ]] || continue
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    echo "${p#/proc/}"
    return 0
  done
  return 1
}

reply=""
# Reads the driver's lines up to one that starts with WORD (its rest goes to
# $reply); an "error" line or TIMEOUT seconds end the wait with failure.
expect() {  # WORD TIMEOUT LOG
  local line end=$((SECONDS + $2))
  while :; do
    local left=$((end - SECONDS))
    [ "$left" -gt 0 ] || { say "driver: no \"$1\" within $2 s"; return 1; }
    IFS= read -r -t "$left" -u "$driver_out" line || { say "driver: ended before \"$1\""; return 1; }
    line=${line%$'\r'}
    echo "$line" >>"$3"
    case $line in
      "$1" | "$1 "*) reply=${line#"$1"}; reply=${reply# }; return 0 ;;
      error*) say "driver: $line"; return 1 ;;
    esac
  done
}

json_int() { sed -n "s/^ *\"$1\": \([0-9]*\),\{0,1\}$/\1/p" "$2"; }

run_one() {  # BUILD CONFIG REP
  local build=$1 config=$2 rep=$3 tag="$1-$2-$3"
  local rec=$work/$tag.exe log=$work/$tag.log preset=normal
  local broot=${build_root[$build]}
  pin=()
  if [ "$config" = high-pinned ]; then preset=high; pin=(taskset -c 0); fi
  start_xvfb || return 1
  mkfifo "$work/$tag.in" "$work/$tag.out"
  wine_used=1
  DISPLAY=$display "${pin[@]}" wine "$broot/win32/bench/CaptureBenchDriver.exe" "$broot/win32/app/korvane.exe" \
    "$rec" "$seconds" "$preset" <"$work/$tag.in" >"$work/$tag.out" 2>"$work/$tag.stderr" &
  driver_pid=$!
  exec {driver_in}>"$work/$tag.in" {driver_out}<"$work/$tag.out"
  rm -f "$work/$tag.in" "$work/$tag.out"
  expect settings 180 "$log" || return 1
  expect ready 60 "$log" || return 1
  rec_pid=$(prefix_pid korvane.exe) || { say "no korvane.exe process"; return 1; }
  start_workload $((seconds + 60)) "$work/$tag.workload" || return 1
  echo start >&"$driver_in"
  expect hidden 60 "$log" || return 1
  expect first-frame 60 "$log" || return 1
  sleep "$stall_at"
  kill -STOP "$rec_pid"
  sleep "$stall"
  kill -CONT "$rec_pid"
  expect stopping $((seconds + 60)) "$log" || return 1
  expect finished 600 "$log" || return 1
  echo close >&"$driver_in"
  expect done 60 "$log" || return 1
  rec_pid=""
  end_run

  "$korvtool" info "$rec" --json >"$work/$tag.json" || { say "$rec is not a recording"; return 1; }
  local frames recorded interval diff
  frames=$(json_int delta_frames "$work/$tag.json")
  recorded=$(json_int recorded_ms "$work/$tag.json")
  interval=$(json_int interval_ms "$work/$tag.json")
  diff=$((frames * interval - recorded))
  diff=${diff#-}

  # Played unpinned on a display of its own: the file's timing, not the core's.
  pin=()
  start_xvfb || return 1
  wine_used=1
  local played
  played=$(DISPLAY=$display timeout 300 wine "$playtime" "$rec" 2>"$work/$tag.play.stderr" | tr -d '\r') || true
  echo "$played" >"$work/$tag.play"
  end_run
  local play_ms
  play_ms=$(sed -n 's/.* play \([0-9]*\).*/\1/p' <<<"$played")
  [ -n "$play_ms" ] || { say "the play was not timed: $played"; return 1; }
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$build" "$config" "$rep" "$frames" "$interval" "$recorded" "$diff" \
    "$play_ms" >>"$results"
  [ "$keep" = 1 ] || rm -f "$rec"
}

# --- the runs -------------------------------------------------------------------------

say "initialising $WINEPREFIX"
KORV_WINE_TIMEOUT=300 "$top/cmake/wine-run" cmd /c exit 0 >/dev/null 2>&1 || { say "the prefix could not be set up"; exit 1; }
wineserver -k >/dev/null 2>&1 || true

failures=0
for rep in $(seq 1 "$reps"); do
  for config in "${config_list[@]}"; do
    for build in "${builds[@]}"; do
      say "rep $rep/$reps: $build, $config"
      if ! run_one "$build" "$config" "$rep"; then
        failures=$((failures + 1))
        say "rep $rep: $build $config failed; logs in $work"
      fi
      end_run
    done
  done
done

# --- the report -----------------------------------------------------------------------

report() {
  echo "# Stall benchmark"
  echo
  echo "$(date -u +%Y-%m-%dT%H:%MZ), $(nproc) CPUs, $(wine --version); Xvfb 1920x1080x24, scrolling workload;"
  echo "$seconds s runs with the recorder stopped for $stall s from $stall_at s after its first frame;"
  echo "medians of $reps (failed runs left out: $failures). high-pinned: Xvfb, recorder, wineserver and"
  echo "workload on core 0. diff = |frames x interval - recorded time|; play = the file played to its end"
  echo "in its own player, from the first delta frame on screen, plus one interval."
  echo
  echo "| build | config | frames | interval ms | recorded ms | diff ms | diff / interval | play ms | play / recorded |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
  sort -t$'\t' -k1,1 -k2,2 "$results" | awk -F'\t' '
    function median(list, n,   a, i, j, t) {
      split(list, a, " ")
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { k = $1 "\t" $2; if (!(k in n)) order[++keys] = k; n[k]++
      f[k] = f[k] " " $4; iv[k] = iv[k] " " $5; r[k] = r[k] " " $6; d[k] = d[k] " " $7; p[k] = p[k] " " $8
      dr[k] = dr[k] " " ($7 / $5); pr[k] = pr[k] " " ($8 / $6) }
    END {
      for (i = 1; i <= keys; i++) {
        k = order[i]; split(k, b, "\t"); m = n[k]
        printf "| %s | %s | %d | %d | %d | %d | %.1f | %d | %.3f |\n", b[1], b[2], median(f[k], m), median(iv[k], m),
          median(r[k], m), median(d[k], m), median(dr[k], m), median(p[k], m), median(pr[k], m)
      }
    }'
  echo
  echo "Runs (build, config, rep, frames, interval, recorded, diff, play):"
  echo
  sed 's/^/    /' "$results"
}
report | tee "$out"
say "report written to $out (raw figures: $results)"
[ "$failures" -eq 0 ]
