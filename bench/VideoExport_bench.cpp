// Time and peak memory of the video export of one recording, as MP4 or GIF
// (both by default, the peak then the larger), in this process (natively or
// as a Windows program).
//   VideoExport_bench RECORDING OUT_DIR [mp4|gif|both] [SCALE_WIDTH]
// Prints one line per format: "mp4 SECONDS BYTES FRAMES PEAK_MIB".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "export/VideoExport.h"

namespace {

// Memory at its peak so far: the working set on Windows (Wine's commit
// charge leaves most of the heap out), the resident set natively.
double PeakMiB() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS pmc{};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: VideoExport_bench RECORDING OUT_DIR [mp4|gif|both] [SCALE_WIDTH]\n");
    return 2;
  }
  const std::filesystem::path in = argv[1], dir = argv[2];
  const std::string which = argc > 3 ? argv[3] : "both";
  std::filesystem::create_directories(dir);
  for (const korv::VideoKind kind : {korv::VideoKind::Mp4, korv::VideoKind::Gif}) {
    if (which != "both" && which != (kind == korv::VideoKind::Mp4 ? "mp4" : "gif")) continue;
    korv::VideoExportOptions options;
    options.kind = kind;
    options.scaleWidth = argc > 4 ? std::atoi(argv[4]) : 0;
    const std::filesystem::path out = dir / (kind == korv::VideoKind::Mp4 ? "bench.mp4" : "bench.gif");
    const auto start = std::chrono::steady_clock::now();
    const korv::VideoExportResult r = korv::ExportVideo(in, out, options, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.ok) {
      std::fprintf(stderr, "VideoExport_bench: %s\n", r.error.c_str());
      return 1;
    }
    std::printf("%s %.2f %llu %llu %.1f\n", kind == korv::VideoKind::Mp4 ? "mp4" : "gif", seconds,
                static_cast<unsigned long long>(std::filesystem::file_size(out)),
                static_cast<unsigned long long>(r.frames), PeakMiB());
  }
  return 0;
}
