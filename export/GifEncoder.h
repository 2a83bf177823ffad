#pragma once
// An animated GIF of composed pictures. Each frame holds only the rectangle
// that changed since the last one, with a palette of its own for the pixels
// that changed; the unchanged pixels inside it are transparent, so that the
// picture below shows through and the LZW coder sees long runs.
#include <cstdint>
#include <memory>

#include "base/FileIo.h"
#include "export/Picture.h"

namespace korv {

class GifEncoder {
 public:
  GifEncoder();
  ~GifEncoder();
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;

  // Writes a looping GIF of width x height into `file`, which must outlive
  // this encoder.
  bool Open(File& file, std::int32_t width, std::int32_t height);
  // The picture shown from `startMs` (rising) on; one equal to the last
  // adds no frame.
  bool Add(const Picture& picture, std::int64_t startMs);
  // The last frame shows until `endMs`; writes the trailer.
  bool Finish(std::int64_t endMs);
  std::uint64_t frames() const { return frames_; }

 private:
  struct Pending;
  bool WritePending(std::int64_t untilMs);

  struct Gif;
  std::unique_ptr<Gif> gif_;
  std::unique_ptr<Pending> pending_;
  Picture last_;  // the last picture added that changed something
  std::uint64_t frames_ = 0;
};

}  // namespace korv
