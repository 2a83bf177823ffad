#pragma once
// Composes frame records into one picture the way the player's view does:
// regions in directory order, each payload completed with its colour table,
// decoded, and drawn 1:1 at (x, y), clipped to the picture. Nothing else is
// touched, so each record changes only its regions.
#include <cstdint>
#include <functional>

#include "export/Picture.h"
#include "export/PictureDecoder.h"
#include "format/RecordingFile.h"

namespace korv {

struct ComposeStats {
  std::size_t regions = 0;  // directory entries visited
  std::size_t drawn = 0;    // regions whose picture decoded
  std::size_t failed = 0;   // non-empty payloads that no decoder accepted
};

class FrameComposer {
 public:
  // Starts black, as the view's frame bitmap does.
  FrameComposer(std::int32_t width, std::int32_t height, PictureDecoder& decoder);
  ComposeStats Apply(const std::uint8_t* record, std::size_t size);
  ComposeStats Apply(const Bytes& record) { return Apply(record.data(), record.size()); }
  const Picture& picture() const { return picture_; }

 private:
  Picture picture_;
  Picture region_;
  PictureDecoder& decoder_;
};

// Draws `src` with its top-left corner at (x, y), clipped to `dst`; pixels
// with alpha are blended over what is there, as GDI+ draws them.
void DrawPicture(Picture& dst, const Picture& src, std::int64_t x, std::int64_t y);

// Composes the key frame (index 0) and every delta frame (index i), and calls
// `emit` for each index that `wanted` accepts; stops early when emit returns
// false. The recording's screen size must have passed PictureSizeAllowed.
bool ComposeRecording(const LoadedRecording& recording, PictureDecoder& decoder,
                      const std::function<bool(std::size_t)>& wanted,
                      const std::function<bool(std::size_t, const Picture&)>& emit);
// The same over a recording streamed from its file; also false when a delta
// frame could not be read.
class RecordingFrames;
bool ComposeRecording(const RecordingFrames& recording, PictureDecoder& decoder,
                      const std::function<bool(std::size_t)>& wanted,
                      const std::function<bool(std::size_t, const Picture&)>& emit);

}  // namespace korv
