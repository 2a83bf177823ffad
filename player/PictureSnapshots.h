#pragma once
// Whole pictures of a recording, kept compressed, at frames spaced by their
// place in the payload: a seek starts from the latest one at or before its
// frame and reads at most about one spacing of frames, wherever it lands in
// a long recording and however many old regions still show there. One pass
// paints every frame; the pictures stay within a fixed number of bytes, the
// spacing doubling (every other picture let go) when they would outgrow it.
// Each picture can be used as soon as it is made, from another thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/Bytes.h"
#include "format/RecordingIndex.h"
#include "format/RecordingStream.h"
#include "player/FramePicture.h"

namespace korv {

struct SnapshotLimits {
  std::uint64_t spacing = 8u << 20;  // payload bytes of frames between two pictures, at first
  std::size_t budget = 40u << 20;    // compressed bytes of all pictures
  // A larger screen (beyond 4K) gets none: the pass would hold two more
  // pictures of it, too much beside the view's in a 32-bit process.
  std::size_t maxPictureBytes = 32u << 20;
};

class PictureSnapshots {
 public:
  struct Snapshot {
    std::size_t frame = 0;  // the picture after this many delta frames (> 0)
    std::uint64_t at = 0;   // payload bytes of the frames before it
    Bytes block;            // the picture's rows, as a CompressedBlock
  };

  // False when cancelled, when the payload fails on the way or a picture
  // cannot be held; whatever was made is then let go. A screen beyond
  // limits.maxPictureBytes is done at once, without pictures.
  bool Build(const RecordingStream& stream, const RecordingIndex& index, const std::atomic<bool>* cancel = nullptr,
             const SnapshotLimits& limits = {});
  // A copy of the latest picture after at most `frames` frames; false when
  // there is none yet.
  bool Before(std::size_t frames, Snapshot& out) const;
  // `shot`'s picture into `out`; false when it cannot be held or restored.
  bool Restore(const Snapshot& shot, FramePicture& out) const;

  // The frames of the pictures, in order.
  std::vector<std::size_t> frames() const;
  std::uint64_t spacing() const;
  std::size_t MemoryBytes() const;

 private:
  bool Take(std::size_t frame, std::uint64_t at, const FramePicture& picture);
  void Thin();

  mutable std::mutex mutex_;  // over everything below, which Build changes as it goes
  std::int32_t width_ = 0, height_ = 0;
  std::vector<Snapshot> shots_;
  std::uint64_t spacing_ = 0;
  std::size_t budget_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace korv
