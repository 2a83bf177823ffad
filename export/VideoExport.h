#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
namespace korv {
enum class VideoKind { Mp4, Gif };
struct VideoExportOptions {
  VideoKind kind = VideoKind::Mp4;
  int scaleWidth = 0;    // 0: the recording's own width; else the width, height kept in proportion (even for MP4)
  int gifMaxFps = 10;    // GIF frame-rate cap; frames in between are merged into the shown one
};
// After each frame written; returning false cancels (the output is then removed).
using ExportProgress = std::function<bool(std::uint64_t framesDone, std::uint64_t framesTotal)>;
struct VideoExportResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;          // a message for the user (UTF-8) when !ok && !cancelled
  std::uint64_t frames = 0;   // frames written
  std::int64_t durationMs = 0;
};
// Streams the recording at `in` into `out` (written to a temporary beside it and put in place at the end).
VideoExportResult ExportVideo(const std::filesystem::path& in, const std::filesystem::path& out,
                              const VideoExportOptions& options, const ExportProgress& progress);
}  // namespace korv
