#pragma once
// Trim, cut and redact: a recording's frame stream rewritten in one pass over
// its frames, in bounded memory. Records the edit does not touch go on byte
// for byte; pictures the edit makes are encoded in the kind of the
// recording's key frame (RegionEncoding.h).
#include <cstdint>
#include <functional>
#include <string>

#include "base/Bytes.h"
#include "export/PictureDecoder.h"
#include "export/RecordingFrames.h"

namespace korv::tool {

// A rectangle of the recorded screen, inside it.
struct Box {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// The frames an edit spans; 0 is the key frame, i the picture after delta
// frame i. The picture after frame k shows from k x interval on.
struct FrameSpan {
  std::size_t from = 0;  // the frame shown at --from
  std::size_t to = 0;    // the frame shown at --to (the last frame when toEnd)
  bool toEnd = true;     // the span runs to the recording's end
};

// Takes each frame entry of the new stream; false when it could not be written.
using RecordSink = std::function<bool(const std::uint8_t*, std::size_t)>;

struct EditedStream {
  Bytes keyFrame;               // the new key frame record
  std::size_t deltaFrames = 0;  // entries given to the sink
  std::string error;            // empty on success
};

// Keeps frames from..to: the picture at `from` becomes the key frame (the
// old one itself when from is 0), frames from + 1 to `to` follow unchanged.
EditedStream TrimFrames(const RecordingFrames& in, PictureDecoder& decoder, const FrameSpan& span,
                        const RecordSink& out);
// Leaves out frames from..to - 1: frame `from` becomes one full-screen
// record of the picture at `to` (the key frame when from is 0), so that
// the unchanged frames after `to` apply on the picture they were made on.
EditedStream CutFrames(const RecordingFrames& in, PictureDecoder& decoder, const FrameSpan& span,
                       const RecordSink& out);
// Black over `box` in every picture from `from` to `to` - 1 (to the last
// one when toEnd): every region that meets the box is encoded again with
// the box painted in, so its hidden pixels leave the file; frame `from`
// also gets a box-sized region, which covers what earlier frames left under
// the box, and frame `to` one with the picture under the box, composed.
EditedStream RedactFrames(const RecordingFrames& in, PictureDecoder& decoder, const Box& box, const FrameSpan& span,
                          const RecordSink& out);

}  // namespace korv::tool
