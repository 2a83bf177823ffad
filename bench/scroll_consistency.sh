#!/usr/bin/env bash
# Whole frames on the deterministic scroll workload (bench/scroll): the real
# recorder (korvane.exe under Wine) and ffmpeg x11grab record a window that
# scrolls a known page 7 px every 20 ms for SECONDS and then holds still;
# ScrollCheck counts the recorded frames whose window area is the page at one
# offset. Also the CPU per frame of the recorder's process, wineserver and
# Xvfb over the recording (ffmpeg: its own and Xvfb's).
#   bench/scroll_consistency.sh [--root BUILD] [--configs LIST] [--reps N] [--seconds N] [--out FILE] [--keep]
# --root is the build tree whose recorder is measured (default: this tree's);
# the workload, the checker and korvtool always come from this tree's native
# build. LIST (comma-separated) of normal, rowstep1 (normal with 帧数 1), high,
# ffmpeg. Prints one line per run and a table of medians.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
own=${KORV_BUILD_ROOT:-$top/build}
root=$own
configs=normal,rowstep1,high,ffmpeg
reps=3
seconds=20
hold=4
out=""
keep=0
usage() { sed -n '2,13s/^# \{0,1\}//p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --root) root=$(cd "$2" && pwd); shift 2 ;;
    --configs) configs=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done
IFS=, read -r -a config_list <<<"$configs"
record_s=$((seconds + hold - 1))  # ends inside the hold

recorder=$root/win32/app/korvane.exe
driver=$root/win32/bench/CaptureBenchDriver.exe
workload=$own/native/bench/ScrollWorkload
checker=$own/native/bench/ScrollCheck
korvtool=$own/native/tools/korvtool
for f in "$recorder" "$driver" "$workload" "$checker" "$korvtool"; do
  [ -f "$f" ] || { echo "scroll_consistency: $f is missing; run scripts/build" >&2; exit 1; }
done

work=$own/scrollbench/run-$(date +%Y%m%d-%H%M%S)
mkdir -p "$work"
results=$work/results.tsv
: >"$results"
clk=$(getconf CLK_TCK)
export WINEARCH=win32 WINEDEBUG=${KORV_WINEDEBUG:--all}
export WINEPREFIX=$own/win32/wineprefix-capbench
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
say() { echo "scroll_consistency: $*" >&2; }

xvfb_pid="" display="" workload_pid="" driver_pid="" wine_used=0 driver_in="" driver_out=""
start_xvfb() {
  local fdfile=$work/xvfb.fd
  : >"$fdfile"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -ac 3>"$fdfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
  [ -s "$fdfile" ] || { say "Xvfb did not start"; return 1; }
  display=":$(head -n1 "$fdfile")"
}
start_workload() {  # LOG
  "$workload" "$display" "$seconds" "$hold" >"$1" 2>&1 &
  workload_pid=$!
  for _ in $(seq 1 600); do
    grep -qx go "$1" && return 0
    kill -0 "$workload_pid" 2>/dev/null || break
    sleep 0.05
  done
  say "the workload did not start (see $1)"
  return 1
}
end_run() {
  if [ -n "$driver_in" ]; then exec {driver_in}>&-; driver_in=""; fi
  if [ -n "$driver_out" ]; then exec {driver_out}<&-; driver_out=""; fi
  if [ -n "$workload_pid" ]; then kill "$workload_pid" 2>/dev/null || true; wait "$workload_pid" 2>/dev/null || true; workload_pid=""; fi
  if [ "$wine_used" = 1 ]; then wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; wine_used=0; fi
  if [ -n "$driver_pid" ]; then wait "$driver_pid" 2>/dev/null || true; driver_pid=""; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""; fi
  display=""
}
trap end_run EXIT
trap 'exit 130' INT TERM

cpu_ticks() {  # PID
  local s
  s=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  s=${s##*) }
  set -- $s
  echo $((${12} + ${13}))
}
prefix_pid() {  # NAME-PREFIX: a process of our prefix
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

check() {  # SOURCE-ARGS... -- CHECKER-ARGS...: the window area of every frame through the checker
  local -a src=()
  while [ "$1" != -- ]; do src+=("$1"); shift; done
  shift
  ffmpeg -v error "${src[@]}" -vf crop=1000:880:60:80 -f rawvideo -pix_fmt rgb24 - | "$checker" "$seconds" --describe "$@"
}

run_recorder() {  # CONFIG REP
  local config=$1 rep=$2 tag="rec-$1-$2"
  local rec=$work/$tag.exe log=$work/$tag.log
  local -a args=(normal)
  case $config in
    normal) ;;
    rowstep1) args+=(--row-step 1) ;;
    high) args=(high) ;;
  esac
  start_xvfb || return 1
  mkfifo "$work/$tag.in" "$work/$tag.out"
  wine_used=1
  DISPLAY=$display wine "$driver" "$recorder" "$rec" "$record_s" "${args[@]}" \
    <"$work/$tag.in" >"$work/$tag.out" 2>"$work/$tag.stderr" &
  driver_pid=$!
  exec {driver_in}>"$work/$tag.in" {driver_out}<"$work/$tag.out"
  rm -f "$work/$tag.in" "$work/$tag.out"
  expect settings 180 "$log" || return 1
  expect ready 60 "$log" || return 1
  local rpid wpid
  rpid=$(prefix_pid korvane.exe) || { say "no korvane.exe process"; return 1; }
  wpid=$(prefix_pid wineserver) || { say "no wineserver process"; return 1; }
  start_workload "$work/$tag.workload" || return 1
  echo start >&"$driver_in"
  expect hidden 60 "$log" || return 1
  local r0 w0 x0 r1 w1 x1
  r0=$(cpu_ticks "$rpid") w0=$(cpu_ticks "$wpid") x0=$(cpu_ticks "$xvfb_pid")
  expect first-frame 60 "$log" || return 1
  expect stopping $((record_s + 60)) "$log" || return 1
  r1=$(cpu_ticks "$rpid") w1=$(cpu_ticks "$wpid") x1=$(cpu_ticks "$xvfb_pid")
  expect finished 600 "$log" || return 1
  echo close >&"$driver_in"
  expect done 60 "$log" || return 1
  end_run
  "$korvtool" info "$rec" --json >"$work/$tag.json" || { say "$rec is not a recording"; return 1; }
  local frames interval lossy=()
  frames=$(json_int delta_frames "$work/$tag.json")
  interval=$(json_int interval_ms "$work/$tag.json")
  [ "$config" = high ] && lossy=(--lossy)
  rm -rf "$work/$tag.frames"
  "$korvtool" frames "$rec" "$work/$tag.frames" >/dev/null || { say "korvtool frames failed"; return 1; }
  local counts
  counts=$(check -i "$work/$tag.frames/frame-%06d.png" -- "${lossy[@]}" | tee "$work/$tag.check")
  printf '%s\t%s\tinterval=%s frames=%s intended=%s cpu_ms_per_frame=%s rec_ms=%s ws_ms=%s xvfb_ms=%s\t%s\n' "$config" "$rep" \
    "$interval" "$frames" $((record_s * 1000 / interval)) \
    $((((r1 - r0) + (w1 - w0) + (x1 - x0)) * 1000 / clk / (frames > 0 ? frames : 1))) \
    $(((r1 - r0) * 1000 / clk)) $(((w1 - w0) * 1000 / clk)) $(((x1 - x0) * 1000 / clk)) \
    "$(tail -n1 <<<"$counts")" >>"$results"
  grep -h '^torn frame' "$work/$tag.check" >"$work/$tag.torn" || true
  [ "$keep" = 1 ] || rm -rf "$rec" "$work/$tag.frames"
}

run_ffmpeg() {  # REP
  local rep=$1 tag="ff-$1" video=$work/ff-$1.mkv
  start_xvfb || return 1
  start_workload "$work/$tag.workload" || return 1
  local x0 x1
  x0=$(cpu_ticks "$xvfb_pid")
  ffmpeg -hide_banner -nostdin -benchmark -f x11grab -framerate 10 -video_size 1920x1080 -i "$display" -t "$record_s" \
    -c:v libx264rgb -qp 0 -preset ultrafast -y "$video" >"$work/$tag.log" 2>&1 || { say "ffmpeg failed"; return 1; }
  x1=$(cpu_ticks "$xvfb_pid")
  end_run
  local frames cpu
  frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$video")
  cpu=$(sed -n 's/^bench: utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' "$work/$tag.log" | awk '{printf "%d", ($1 + $2) * 1000}')
  local counts
  counts=$(check -i "$video" -- | tee "$work/$tag.check")
  printf '%s\t%s\tinterval=100 frames=%s intended=%s cpu_ms_per_frame=%s ffmpeg_ms=%s xvfb_ms=%s\t%s\n' ffmpeg "$rep" "$frames" \
    $((record_s * 10)) $(((cpu + (x1 - x0) * 1000 / clk) / (frames > 0 ? frames : 1))) "$cpu" $(((x1 - x0) * 1000 / clk)) \
    "$(tail -n1 <<<"$counts")" >>"$results"
  grep -h '^torn frame' "$work/$tag.check" >"$work/$tag.torn" || true
  [ "$keep" = 1 ] || rm -f "$video"
}

say "recorder of $root; work in $work"
KORV_WINE_TIMEOUT=300 "$top/cmake/wine-run" cmd /c exit 0 >/dev/null 2>&1 || { say "the prefix could not be set up"; exit 1; }
for rep in $(seq 1 "$reps"); do
  for config in "${config_list[@]}"; do
    say "rep $rep/$reps: $config"
    if [ "$config" = ffmpeg ]; then run_ffmpeg "$rep" || printf '%s\t%s\tfailed\n' "$config" "$rep" >>"$results"
    else run_recorder "$config" "$rep" || printf '%s\t%s\tfailed\n' "$config" "$rep" >>"$results"; fi
    end_run
    tail -n1 "$results" >&2
  done
done

# Medians per configuration: whole / all frames, whole / moving frames, CPU per frame, frames kept.
report() {
  echo "| config | whole frames | whole while moving | CPU ms/frame | frames/intended |"
  echo "|---|---|---|---|---|"
  for config in "${config_list[@]}"; do
    awk -F'\t' -v c="$config" '
      function val(s, k,   m) { return match(s, k "=[0-9]+") ? substr(s, RSTART + length(k) + 1, RLENGTH - length(k) - 1) : "" }
      function word(s, k,   m) { return match(s, k " [0-9]+") ? substr(s, RSTART + length(k) + 1, RLENGTH - length(k) - 1) : "" }
      function med(a, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                      return n ? a[int((n + 1) / 2)] : "-" }
      $1 == c && $3 != "failed" {
        n++; f = word($4, "frames"); w = word($4, "whole"); m = word($4, "moving"); wm = word($4, "whole_moving")
        pw[n] = 100 * w / (f ? f : 1); pm[n] = 100 * wm / (m ? m : 1); cpu[n] = val($3, "cpu_ms_per_frame")
        kept[n] = val($3, "frames") / val($3, "intended"); runs = runs sprintf(" %d/%d", w, f)
      }
      END { printf "| %s | %.1f %% (%s) | %.1f %% | %s | %.2f |\n", c, med(pw, n), substr(runs, 2), med(pm, n), med(cpu, n), med(kept, n) }' "$results"
  done
}
report | tee "$work/report.md"
[ -z "$out" ] || cp "$work/report.md" "$out"
say "raw figures: $results; torn frames described in $work/*.torn"
