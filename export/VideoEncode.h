#pragma once
// The export over a recording already opened: korvtool opens it itself, to
// say of a file that does not play what its other commands say.
#include <cstdint>
#include <filesystem>

#include "export/RecordingFrames.h"
#include "export/VideoExport.h"

namespace korv {

// The recording's screen must have passed ScreenSizeAllowed.
VideoExportResult EncodeVideo(const RecordingFrames& recording, const std::filesystem::path& out,
                              const VideoExportOptions& options, const ExportProgress& progress);

// At most this many pixels in a video: a 2560x1600 screen's.
constexpr std::int64_t kMaxVideoPixels = 2560 * 1600;

// The output's sides for the recording's: the scaled width with the height
// in proportion, both even for MP4 (the recording's own odd sides are
// padded by one instead), and smaller in proportion where they would hold
// more than kMaxVideoPixels.
void VideoSize(const VideoExportOptions& options, std::int32_t width, std::int32_t height, std::int32_t& outWidth,
               std::int32_t& outHeight);

}  // namespace korv
