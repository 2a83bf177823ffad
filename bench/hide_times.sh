#!/usr/bin/env bash
# How long the recorder's main window takes to hide once a recording is
# started from its save dialog, on a private Xvfb without a window manager,
# in a prefix with Wine's managed windows on or off.
#   bench/hide_times.sh [--managed Y|N] [--reps N]
# Prints one line per run: seconds from the dialog's Enter to the hidden window.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${KORV_BUILD_ROOT:-$top/build}
managed=N reps=3
while [ $# -gt 0 ]; do
  case $1 in
    --managed) managed=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    *) echo "hide_times: unknown argument $1" >&2; exit 2 ;;
  esac
done
# shellcheck source=scripts/lib/wine.sh
. "$top/scripts/lib/wine.sh"
korv_wine_env
work=$(mktemp -d)
trap 'korv_wine_stop; korv_xvfb_stop; rm -rf "$work"' EXIT
korv_xvfb_start 1920x1080x24
export WINEPREFIX=$root/win32/wineprefixes/hide-times
# A fresh prefix for each run: the killed run of the one before would be
# offered for finishing at the next start.
fresh_prefix() {
  rm -rf "$WINEPREFIX"
  korv_prefix_copy "$root/win32/wineprefixes/template" "$WINEPREFIX"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$managed" /f >/dev/null 2>&1
  wineserver -w
}

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
wait_for() {  # NAME: until a visible window has that title (30 s at most)
  for _ in $(seq 1 600); do [ -n "$(visible "$1")" ] && return 0; sleep 0.05; done
  echo "hide_times: no window '$1'; visible:" >&2
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$w" >&2; done
  return 1
}
for rep in $(seq 1 "$reps"); do
  fresh_prefix
  wine "$root/win32/app/korvane.exe" >/dev/null 2>&1 &
  wait_for KorvaneV1.2
  sleep 1
  xdotool windowfocus --sync "$(visible KorvaneV1.2)" 2>/dev/null || true
  xdotool key --clearmodifiers alt+f f
  wait_for 保存录像文件
  sleep 0.5
  xdotool type --delay 5 "Z:${work//\//\\}\\run$rep.exe"
  start=$(date +%s.%N)
  xdotool key Return
  while [ -n "$(visible KorvaneV1.2)" ]; do sleep 0.01; done
  end=$(date +%s.%N)
  echo "managed=$managed run $rep: hidden after $(echo "$end - $start" | bc -l | cut -c1-5) s"
  korv_wine_stop
done
