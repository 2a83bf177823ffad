#!/usr/bin/env bash
# Capture benchmark: the real recorder (korvane.exe under Wine) against
# ffmpeg x11grab on the same kind of display and the same scripted screen
# activity (../shared/bench). Each run gets its own Xvfb 1920x1080x24; the
# recorder runs get the private prefix wineprefix-capbench of the win32 tree.
#   bench/capture_bench.sh [--seconds N] [--reps N] [--presets LIST] [--workloads LIST]
#                          [--out FILE] [--workload-dir DIR] [--display N] [--no-ffmpeg] [--keep]
# LIST is comma-separated. Presets: low, normal, high, normal-png24 (normal with
# 24 bits), normal-rowstep1 (normal with 帧数 1). Workloads: scroll, typing, pictures, colourful.
# A run starts the workload and records (or grabs) for SECONDS from the moment
# it prints "go", so that both sides see the same steady activity. The
# recorder's CPU counts from the hidden main window to the finished file on
# disk; the stop (stop command to finished file) is timed on its own. Each
# run's Xvfb takes display :N with --display (it must be free), else any free
# one. Prints a Markdown report (medians of the repetitions) and writes it to --out.
# Needs scripts/setup and scripts/build first. Not part of scripts/test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${KORV_BUILD_ROOT:-$top/build}

seconds=30
reps=3
presets=low,normal,high,normal-png24,normal-rowstep1
workloads=scroll,typing
out=$root/capbench/capture-bench.md
workload_dir=$top/../shared/bench
with_ffmpeg=1
keep=0
display_number=""
usage() { sed -n '2,16s/^# \{0,1\}//p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --presets) presets=$2; shift 2 ;;
    --workloads) workloads=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --workload-dir) workload_dir=$2; shift 2 ;;
    --display) display_number=${2#:}; shift 2 ;;
    --no-ffmpeg) with_ffmpeg=0; shift ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done
[[ $seconds =~ ^[1-9][0-9]*$ && $reps =~ ^[1-9][0-9]*$ ]] || usage
[[ -z $display_number || $display_number =~ ^[0-9]+$ ]] || usage
IFS=, read -r -a preset_list <<<"$presets"
IFS=, read -r -a workload_list <<<"$workloads"

recorder=$root/win32/app/korvane.exe
player=$root/win32/player/korvplay.exe
driver=$root/win32/bench/CaptureBenchDriver.exe
korvtool=$root/native/tools/korvtool
for f in "$recorder" "$player" "$driver" "$korvtool"; do
  [ -f "$f" ] || { echo "capture_bench: $f is missing; run scripts/build" >&2; exit 1; }
done
for t in Xvfb wine wineserver ffmpeg ffprobe xterm xlogo xdotool xsetroot setsid; do
  command -v "$t" >/dev/null || { echo "capture_bench: $t is missing; run scripts/setup" >&2; exit 1; }
done

driver_args() {  # configuration name -> the driver's preset arguments
  case $1 in
    low | normal | high) echo "$1" ;;
    normal-png24) echo "normal --bit-depth 24" ;;
    normal-rowstep1) echo "normal --row-step 1" ;;
    *) return 1 ;;
  esac
}
for p in "${preset_list[@]}"; do driver_args "$p" >/dev/null || { echo "capture_bench: unknown preset $p" >&2; exit 2; }; done
# A workload from --workload-dir, else one of bench/'s own (pictures).
workload_script() {  # NAME
  if [ -f "$workload_dir/workload_$1.sh" ]; then echo "$workload_dir/workload_$1.sh"; else echo "$top/bench/workload_$1.sh"; fi
}
for w in "${workload_list[@]}"; do
  [ -f "$(workload_script "$w")" ] || { echo "capture_bench: no workload workload_$w.sh in $workload_dir or bench/" >&2; exit 2; }
done

work=$root/capbench/run-$(date +%Y%m%d-%H%M%S)
mkdir -p "$work" "$(dirname "$out")"
results=$work/results.tsv
: >"$results"
clk=$(getconf CLK_TCK)

export WINEARCH=win32 WINEDEBUG=${KORV_WINEDEBUG:--all}
export WINEPREFIX=$root/win32/wineprefix-capbench
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY

say() { echo "capture_bench: $*" >&2; }

# --- what one run starts, and stopping all of it --------------------------------

xvfb_pid="" display="" workload_pid="" driver_pid="" ffmpeg_pid="" wine_used=0
driver_in="" driver_out=""

start_xvfb() {
  if [ -n "$display_number" ]; then
    if [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; then
      say "display :$display_number is taken"
      return 1
    fi
    Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp -ac >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.05; done
    [ -e "/tmp/.X11-unix/X$display_number" ] || { say "Xvfb did not start on :$display_number"; return 1; }
    display=":$display_number"
    return 0
  fi
  local fdfile=$work/xvfb.fd
  : >"$fdfile"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -ac 3>"$fdfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
  [ -s "$fdfile" ] || { say "Xvfb did not start"; return 1; }
  display=":$(head -n1 "$fdfile")"
}

# The workload runs in a process group of its own (with its xterm and xlogo),
# long enough to outlast the recording; it is ended with the run.
start_workload() {  # NAME SECONDS LOG
  setsid bash "$(workload_script "$1")" "$display" "$2" >"$3" 2>&1 &
  workload_pid=$!
  for _ in $(seq 1 600); do
    grep -qx go "$3" && return 0
    kill -0 "$workload_pid" 2>/dev/null || break
    sleep 0.05
  done
  say "workload $1 did not start (see $3)"
  return 1
}

stop_workload() {
  [ -n "$workload_pid" ] || return 0
  kill "$workload_pid" 2>/dev/null || true
  sleep 0.3
  kill -- "-$workload_pid" 2>/dev/null || true
  wait "$workload_pid" 2>/dev/null || true
  workload_pid=""
}

end_run() {
  if [ -n "$ffmpeg_pid" ]; then kill "$ffmpeg_pid" 2>/dev/null || true; wait "$ffmpeg_pid" 2>/dev/null || true; ffmpeg_pid=""; fi
  if [ -n "$driver_in" ]; then exec {driver_in}>&-; driver_in=""; fi
  if [ -n "$driver_out" ]; then exec {driver_out}<&-; driver_out=""; fi
  stop_workload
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

# --- process figures --------------------------------------------------------------

cpu_ticks() {  # PID -> utime + stime of all its threads, in clock ticks
  local s
  s=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  s=${s##*) }  # the name may hold blanks; fields from "state" on
  set -- $s
  echo $((${12} + ${13}))
}

# A process of our prefix by its name (Wine processes carry the prefix in
# their environment; other prefixes and other programs are left alone).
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

# --- the recorder -------------------------------------------------------------------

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

declare -A interval_of=()

run_recorder() {  # CONFIG WORKLOAD REP
  local config=$1 wl=$2 rep=$3 tag="rec-$1-$2-$3"
  local rec=$work/$tag.exe log=$work/$tag.log
  local -a args
  read -r -a args <<<"$(driver_args "$config")"
  start_xvfb || return 1
  mkfifo "$work/$tag.in" "$work/$tag.out"
  wine_used=1
  DISPLAY=$display wine "$driver" "$recorder" "$rec" "$seconds" "${args[@]}" \
    <"$work/$tag.in" >"$work/$tag.out" 2>"$work/$tag.stderr" &
  driver_pid=$!
  exec {driver_in}>"$work/$tag.in" {driver_out}<"$work/$tag.out"
  rm -f "$work/$tag.in" "$work/$tag.out"

  expect settings 180 "$log" || return 1
  local interval
  interval=$(sed -n 's/.* interval \([0-9]*\) .*/\1/p' <<<"$reply")
  interval_of[$config]=$interval
  expect ready 60 "$log" || return 1
  local rpid wpid
  rpid=$(prefix_pid korvane.exe) || { say "no korvane.exe process"; return 1; }
  wpid=$(prefix_pid wineserver) || { say "no wineserver process"; return 1; }
  start_workload "$wl" $((seconds + 60)) "$work/$tag.workload" || return 1
  echo start >&"$driver_in"
  expect hidden 60 "$log" || return 1
  local r0 w0 x0 r1 w1 x1 first hwm
  r0=$(cpu_ticks "$rpid") w0=$(cpu_ticks "$wpid") x0=$(cpu_ticks "$xvfb_pid")
  expect first-frame 60 "$log" || return 1
  first=$reply
  expect stopping $((seconds + 60)) "$log" || return 1
  local rs ts tf
  rs=$(cpu_ticks "$rpid") ts=$(date +%s%N)
  # Up to the finished file on disk: the stop's build is the recorder's work too.
  expect finished 600 "$log" || return 1
  tf=$(date +%s%N)
  r1=$(cpu_ticks "$rpid") w1=$(cpu_ticks "$wpid") x1=$(cpu_ticks "$xvfb_pid")
  hwm=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$rpid/status")
  echo close >&"$driver_in"
  expect done 60 "$log" || return 1
  end_run

  "$korvtool" info "$rec" --json >"$work/$tag.json" || { say "$rec is not a recording"; return 1; }
  local frames recorded bytes image
  frames=$(json_int delta_frames "$work/$tag.json")
  recorded=$(json_int recorded_ms "$work/$tag.json")
  interval=$(json_int interval_ms "$work/$tag.json")
  bytes=$(stat -c %s "$rec")
  image=$(stat -c %s "$player")
  printf 'rec\t%s\t%s\t%s\tinterval=%s frames=%s intended=%s bytes=%s payload=%s recorded_ms=%s rec_cpu_ms=%s ws_cpu_ms=%s xvfb_cpu_ms=%s hwm_kb=%s first_ms=%s stop_ms=%s stop_cpu_ms=%s\n' \
    "$config" "$wl" "$rep" "$interval" "$frames" $((seconds * 1000 / interval)) "$bytes" $((bytes - image)) "$recorded" \
    $(((r1 - r0) * 1000 / clk)) $(((w1 - w0) * 1000 / clk)) $(((x1 - x0) * 1000 / clk)) "$hwm" "$first" \
    $(((tf - ts) / 1000000)) $(((r1 - rs) * 1000 / clk)) >>"$results"
  [ "$keep" = 1 ] || rm -f "$rec"
}

# --- ffmpeg -------------------------------------------------------------------------

declare -A ffmpeg_codec=(
  [x264rgb-qp0]="-c:v libx264rgb -qp 0 -preset ultrafast"
  [x264-crf23]="-c:v libx264 -crf 23 -preset veryfast -pix_fmt yuv420p"
)

run_ffmpeg() {  # CODEC WORKLOAD INTERVAL REP
  local codec=$1 wl=$2 interval=$3 rep=$4 tag="ff-$1-$2-$3-$4"
  local video=$work/$tag.mkv log=$work/$tag.log
  local -a opts
  read -r -a opts <<<"${ffmpeg_codec[$codec]}"
  start_xvfb || return 1
  start_workload "$wl" $((seconds + 60)) "$work/$tag.workload" || return 1
  local x0 x1
  x0=$(cpu_ticks "$xvfb_pid")
  # In the background, so that an interrupt need not wait for the end of the grab.
  ffmpeg -hide_banner -nostdin -benchmark -f x11grab -framerate "1000/$interval" -video_size 1920x1080 \
    -i "$display" -t "$seconds" "${opts[@]}" -y "$video" >"$log" 2>&1 &
  ffmpeg_pid=$!
  wait "$ffmpeg_pid" || { ffmpeg_pid=""; say "ffmpeg failed (see $log)"; return 1; }
  ffmpeg_pid=""
  x1=$(cpu_ticks "$xvfb_pid")
  end_run
  local frames bytes cpu rss
  frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$video")
  bytes=$(stat -c %s "$video")
  cpu=$(sed -n 's/^bench: utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' "$log" | awk '{printf "%d", ($1 + $2) * 1000}')
  rss=$(sed -n 's/^bench: maxrss=\([0-9]*\)kB.*/\1/p' "$log")
  printf 'ff\t%s\t%s\t%s\tinterval=%s frames=%s intended=%s bytes=%s seconds=%s cpu_ms=%s xvfb_cpu_ms=%s rss_kb=%s\n' \
    "$codec" "$wl" "$rep" "$interval" "$frames" $((seconds * 1000 / interval)) "$bytes" "$seconds" "$cpu" \
    $(((x1 - x0) * 1000 / clk)) "$rss" >>"$results"
  [ "$keep" = 1 ] || rm -f "$video"
}

# --- the runs -------------------------------------------------------------------------

say "initialising $WINEPREFIX"
KORV_WINE_TIMEOUT=300 "$top/cmake/wine-run" cmd /c exit 0 >/dev/null 2>&1 || { say "the prefix could not be set up"; exit 1; }

failures=0
attempt() {  # WHAT COMMAND...
  local what=$1
  shift
  say "$what"
  if ! "$@"; then
    failures=$((failures + 1))
    printf 'fail\t%s\n' "$what" >>"$results"
    say "$what failed; logs in $work"
  fi
  end_run
}

# Repetitions go round all configurations, so that slow phases of a shared
# machine spread over all of them.
for rep in $(seq 1 "$reps"); do
  for wl in "${workload_list[@]}"; do
    for config in "${preset_list[@]}"; do
      attempt "rep $rep/$reps: recorder $config on $wl" run_recorder "$config" "$wl" "$rep"
    done
    [ "$with_ffmpeg" = 1 ] || continue
    for interval in $(printf '%s\n' "${interval_of[@]}" | sort -nu); do
      for codec in x264rgb-qp0 x264-crf23; do
        attempt "rep $rep/$reps: ffmpeg $codec at $interval ms on $wl" run_ffmpeg "$codec" "$wl" "$interval" "$rep"
      done
    done
  done
done

# --- the report -----------------------------------------------------------------------

report() {
  echo "# Capture benchmark"
  echo
  echo "$(date -u +%Y-%m-%dT%H:%MZ), $(nproc) CPUs ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)),"
  echo "$(wine --version), $(ffmpeg -version | head -n1 | cut -d' ' -f1-3); Xvfb 1920x1080x24; $seconds s per run,"
  echo "medians of $reps repetitions. MB = 10^6 bytes; minutes are the recorded time (recorder) or the"
  echo "capture time (ffmpeg). CPU is utime + stime per delivered frame over the recording (recorder: from"
  echo "the hidden main window to the finished file on disk; ffmpeg: its whole run); Xvfb's over the same"
  echo "time. Stop: from the stop command to the finished file, wall time and the recorder's CPU."
  echo "Frames: the recording's delta frames (korvtool info) or the video's packets, against the run's"
  echo "seconds over the interval. Payload: the file without the player image. The recorder/ffmpeg"
  echo "tables are ratios of the medians."
  echo
  awk -F'\t' -v order="$presets" -v worder="$workloads" -f "$top/bench/capture_report.awk" "$results"
  if [ "$failures" -gt 0 ]; then
    echo
    echo "Failed runs (left out of the medians):"
    awk -F'\t' '$1 == "fail" { print "- " $2 }' "$results"
  fi
}
report | tee "$out"
say "report written to $out (raw figures: $results)"
[ "$failures" -eq 0 ]
