# Markdown tables of bench/capture_bench.sh from its results file: medians
# per configuration and workload, then recorder/ffmpeg ratios of the medians
# (ffmpeg has no server process, so wineserver stands on the recorder side only;
# "with Xvfb" adds the display server's CPU on both sides).
#   awk -F'\t' -v order=PRESETS -v worder=WORKLOADS -f capture_report.awk results.tsv
# Lines: kind, name, workload, repetition, then "key=value" figures.

function add(key, metric, value) {
  values[key, metric] = values[key, metric] " " value
}

function median(list,    n, v, i, j, t) {
  n = split(list, v, " ")
  if (n == 0) return ""
  for (i = 2; i <= n; i++) {  # insertion sort: a handful of values
    t = v[i] + 0
    for (j = i - 1; j >= 1 && v[j] + 0 > t; j--) v[j + 1] = v[j]
    v[j + 1] = t
  }
  return n % 2 ? v[(n + 1) / 2] + 0 : (v[n / 2] + v[n / 2 + 1]) / 2
}

function m(key, metric) { return median(values[key, metric]) }

# " (lowest-highest)" of the repetitions, when there are several.
function spread(list,    n, v, i, lo, hi) {
  n = split(list, v, " ")
  if (n < 2) return ""
  lo = hi = v[1] + 0
  for (i = 2; i <= n; i++) {
    if (v[i] + 0 < lo) lo = v[i] + 0
    if (v[i] + 0 > hi) hi = v[i] + 0
  }
  return " (" lo "-" hi ")"
}

function fmt(x, digits) { return x == "" ? "n/a" : sprintf("%." digits "f", x) }

function ratio(a, b) { return (a == "" || b == "" || b + 0 == 0) ? "n/a" : sprintf("%.2f", a / b) }

$1 == "rec" || $1 == "ff" {
  delete f
  n = split($5, kv, " ")
  for (i = 1; i <= n; i++) {
    split(kv[i], p, "=")
    f[p[1]] = p[2]
  }
  frames = f["frames"] + 0
}

$1 == "rec" {
  key = $2 SUBSEP $3
  minutes = f["recorded_ms"] / 60000
  add(key, "interval", f["interval"])
  add(key, "frames", frames)
  add(key, "intended", f["intended"])
  if (minutes > 0) {
    add(key, "file", f["bytes"] / 1e6 / minutes)
    add(key, "payload", f["payload"] / 1e6 / minutes)
  }
  if (frames > 0) {
    add(key, "cpu", f["rec_cpu_ms"] / frames)
    add(key, "ws", f["ws_cpu_ms"] / frames)
    add(key, "both", (f["rec_cpu_ms"] + f["ws_cpu_ms"]) / frames)
    if ("xvfb_cpu_ms" in f) {
      add(key, "xvfb", f["xvfb_cpu_ms"] / frames)
      add(key, "all", (f["rec_cpu_ms"] + f["ws_cpu_ms"] + f["xvfb_cpu_ms"]) / frames)
    }
  }
  add(key, "peak", f["hwm_kb"] * 1024 / 1e6)
  add(key, "first", f["first_ms"])
  if ("stop_ms" in f) {
    add(key, "stop", f["stop_ms"])
    add(key, "stopcpu", f["stop_cpu_ms"])
  }
  runs[key]++
}

$1 == "ff" {
  key = $2 SUBSEP $3 SUBSEP f["interval"]
  if (!(f["interval"] in seen_interval)) {
    seen_interval[f["interval"]] = 1
    intervals[++interval_count] = f["interval"] + 0
  }
  add(key, "frames", frames)
  add(key, "intended", f["intended"])
  add(key, "mbmin", f["bytes"] / 1e6 / (f["seconds"] / 60))
  if (frames > 0) {
    add(key, "cpu", f["cpu_ms"] / frames)
    if ("xvfb_cpu_ms" in f) {
      add(key, "xvfb", f["xvfb_cpu_ms"] / frames)
      add(key, "all", (f["cpu_ms"] + f["xvfb_cpu_ms"]) / frames)
    }
  }
  add(key, "peak", f["rss_kb"] * 1024 / 1e6)
  ffruns[key]++
}

END {
  nc = split(order, configs, ",")
  nw = split(worder, workloads, ",")
  codecs[1] = "x264rgb-qp0"; codecs[2] = "x264-crf23"
  label["x264rgb-qp0"] = "libx264rgb -qp 0 -preset ultrafast"
  label["x264-crf23"] = "libx264 -crf 23 -preset veryfast yuv420p"

  print "## Recorder (korvane.exe under Wine)"
  print ""
  print "| configuration | workload | interval ms | runs | frames / intended (range) | file MB/min | payload MB/min | recorder CPU ms/frame | wineserver CPU ms/frame | Xvfb CPU ms/frame | peak MB | hide to first frame ms | stop ms (range) | stop CPU ms |"
  print "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for (c = 1; c <= nc; c++) for (w = 1; w <= nw; w++) {
    key = configs[c] SUBSEP workloads[w]
    if (!runs[key]) { print "| " configs[c] " | " workloads[w] " | | 0 | n/a | | | | | | | | | |"; continue }
    printf "| %s | %s | %d | %d | %s / %s%s | %s | %s | %s | %s | %s | %s | %s | %s%s | %s |\n", configs[c], workloads[w],
      m(key, "interval"), runs[key], fmt(m(key, "frames"), 0), fmt(m(key, "intended"), 0), spread(values[key, "frames"]),
      fmt(m(key, "file"), 2),
      fmt(m(key, "payload"), 2), fmt(m(key, "cpu"), 1), fmt(m(key, "ws"), 1), fmt(m(key, "xvfb"), 1),
      fmt(m(key, "peak"), 1), fmt(m(key, "first"), 0), fmt(m(key, "stop"), 0), spread(values[key, "stop"]),
      fmt(m(key, "stopcpu"), 0)
  }

  if (!interval_count) exit
  for (i = 2; i <= interval_count; i++) {  # intervals in ascending order
    t = intervals[i]
    for (j = i - 1; j >= 1 && intervals[j] > t; j--) intervals[j + 1] = intervals[j]
    intervals[j + 1] = t
  }
  print ""
  print "## ffmpeg x11grab"
  print ""
  print "| encoder | workload | fps | runs | frames / intended (range) | MB/min | CPU ms/frame | Xvfb CPU ms/frame | peak MB |"
  print "|---|---|---:|---:|---:|---:|---:|---:|---:|"
  for (k = 1; k <= 2; k++) for (w = 1; w <= nw; w++) for (i = 1; i <= interval_count; i++) {
    key = codecs[k] SUBSEP workloads[w] SUBSEP intervals[i]
    if (!ffruns[key]) continue
    printf "| %s | %s | %.4g | %d | %s / %s%s | %s | %s | %s | %s |\n", label[codecs[k]], workloads[w], 1000 / intervals[i],
      ffruns[key], fmt(m(key, "frames"), 0), fmt(m(key, "intended"), 0), spread(values[key, "frames"]), fmt(m(key, "mbmin"), 2),
      fmt(m(key, "cpu"), 1), fmt(m(key, "xvfb"), 1), fmt(m(key, "peak"), 1)
  }

  for (k = 1; k <= 2; k++) {
    print ""
    print "## Recorder / ffmpeg " label[codecs[k]] " (same workload, same frame rate)"
    print ""
    print "| configuration | workload | frames | file MB/min | payload MB/min | CPU/frame recorder | CPU/frame recorder + wineserver | CPU/frame with Xvfb |"
    print "|---|---|---:|---:|---:|---:|---:|---:|"
    for (c = 1; c <= nc; c++) for (w = 1; w <= nw; w++) {
      key = configs[c] SUBSEP workloads[w]
      if (!runs[key]) continue
      ff = codecs[k] SUBSEP workloads[w] SUBSEP m(key, "interval")
      printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", configs[c], workloads[w], ratio(m(key, "frames"), m(ff, "frames")),
        ratio(m(key, "file"), m(ff, "mbmin")), ratio(m(key, "payload"), m(ff, "mbmin")),
        ratio(m(key, "cpu"), m(ff, "cpu")), ratio(m(key, "both"), m(ff, "cpu")), ratio(m(key, "all"), m(ff, "all"))
    }
  }
}
