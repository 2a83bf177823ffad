#!/usr/bin/env bash
# Video export benchmark: the built-in MP4 and GIF export (natively and
# korvtool.exe's code under Wine, bench/VideoExport_bench) against the ffmpeg
# path of `korvtool video --ffmpeg` (libx264 crf 23; palettegen GIF), on one
# recording, side by side in one run. Sizes, time, peak memory (native: the
# largest process's resident set; Wine: the working set) and the PSNR of each
# MP4's frames against the composed pictures (`korvtool frames`), over RGB.
#   bench/export_bench.sh RECORDING [--reps N] [--out FILE]
# Make a 60 s recording first, e.g.
#   bench/capture_bench.sh --seconds 60 --reps 1 --presets normal --workloads scroll --no-ffmpeg --keep
# Needs scripts/setup and scripts/build. Not part of scripts/test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${KORV_BUILD_ROOT:-$top/build}
[ $# -ge 1 ] || { sed -n '2,11s/^# \{0,1\}//p' "$0" >&2; exit 2; }
rec=$(readlink -f "$1"); shift
reps=3 out=$root/exportbench/export-bench.md
while [ $# -gt 0 ]; do
  case $1 in
    --reps) reps=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "export_bench: unknown option $1" >&2; exit 2 ;;
  esac
done
korvtool=$root/native/tools/korvtool
bench=$root/native/bench/VideoExport_bench
bench_exe=$root/win32/bench/VideoExport_bench.exe
for f in "$korvtool" "$bench" "$bench_exe"; do
  [ -f "$f" ] || { echo "export_bench: $f is missing; run scripts/build" >&2; exit 1; }
done
work=$root/exportbench/work
rm -rf "$work"
mkdir -p "$work" "$(dirname "$out")"
export WINEPREFIX=$root/win32/wineprefix-exportbench KORV_WINE_TIMEOUT=1800
winpath() { printf 'Z:%s' "${1//\//\\}"; }
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# results.tsv: side format rep seconds bytes peak_mib
tsv=$work/results.tsv
: >"$tsv"
for rep in $(seq "$reps"); do
  echo "export_bench: rep $rep/$reps" >&2
  for fmt in mp4 gif; do
    # Each export in a process of its own, for its own peak.
    "$bench" "$rec" "$work/native" "$fmt" | awk -v r="$rep" '{print "built-in native\t" $1 "\t" r "\t" $2 "\t" $3 "\t" $5}' >>"$tsv"
    "$top/cmake/wine-run" "$bench_exe" "$(winpath "$rec")" "$(winpath "$work/wine")" "$fmt" 2>/dev/null | tr -d '\r' |
      awk -v r="$rep" '$1 == "mp4" || $1 == "gif" {print "built-in Wine\t" $1 "\t" r "\t" $2 "\t" $3 "\t" $5}' >>"$tsv"
    /usr/bin/time -f '%e %M' -o "$work/time" "$korvtool" video "$rec" "$work/ffmpeg.$fmt" --ffmpeg >/dev/null
    read -r secs kb <"$work/time"
    printf 'ffmpeg native\t%s\t%s\t%s\t%s\t%s\n' "$fmt" "$rep" "$secs" "$(stat -c %s "$work/ffmpeg.$fmt")" \
      "$(awk -v k="$kb" 'BEGIN {printf "%.1f", k / 1024}')" >>"$tsv"
  done
done

# PSNR over RGB of every frame against the composed pictures.
"$korvtool" frames "$rec" "$work/frames" >/dev/null
interval=$("$korvtool" info "$rec" | sed -n 's/^interval: \([0-9]*\) ms/\1/p')
psnr() {  # VIDEO -> mean and lowest PSNR of its frames
  ffmpeg -v error -framerate "1000/$interval" -i "$work/frames/frame-%06d.png" -i "$1" \
    -lavfi "[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr=stats_file=$work/psnr.log" -f null - 2>/dev/null
  awk '{for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) {split($i, a, ":"); s += a[2]; n++; if (n == 1 || a[2] < m) m = a[2]}}
       END {printf "%.2f (lowest %.2f, %d frames)", s / n, m, n}' "$work/psnr.log"
}
psnr_ours=$(psnr "$work/native/bench.mp4")
psnr_ffmpeg=$(psnr "$work/ffmpeg.mp4")

rec_bytes=$(stat -c %s "$rec")
{
  echo "# Video export benchmark"
  echo
  echo "$(date -u +%Y-%m-%dT%H:%MZ), $(nproc) CPUs; recording $(basename "$rec"): $rec_bytes bytes,"
  echo "$("$korvtool" info "$rec" | sed -n 's/^\(screen\|recorded time\|delta frames\): /\1 /p' | paste -sd, |
    sed 's/,/, /g'); medians of $reps. Peak: native the largest process's resident set, Wine the working set (MiB)."
  echo
  echo "| side | format | seconds | bytes | size / recording | peak MiB |"
  echo "|---|---|---:|---:|---:|---:|"
  for side in "built-in native" "built-in Wine" "ffmpeg native"; do
    for fmt in mp4 gif; do
      rows=$(awk -F'\t' -v s="$side" -v f="$fmt" '$1 == s && $2 == f' "$tsv")
      [ -n "$rows" ] || continue
      secs=$(cut -f4 <<<"$rows" | median)
      bytes=$(cut -f5 <<<"$rows" | median)
      peak=$(cut -f6 <<<"$rows" | median)
      printf '| %s | %s | %s | %s | %s | %s |\n' "$side" "$fmt" "$secs" "$bytes" \
        "$(awk -v b="$bytes" -v r="$rec_bytes" 'BEGIN {printf "%.3f", b / r}')" "$peak"
    done
  done
  echo
  echo "PSNR (RGB, dB) against the composed pictures: built-in MP4 $psnr_ours; ffmpeg libx264 MP4 $psnr_ffmpeg."
} | tee "$out"
echo "export_bench: report written to $out (raw figures: $tsv)" >&2
