#pragma once
// Which regions make up the picture at each checkpoint of a recording. Not
// the pictures themselves: where in the payload the regions lie that still
// show there, and their rectangles. A seek then paints those and the frames
// since the checkpoint, reading a few records instead of every one before.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "format/FrameRecordReader.h"
#include "format/RecordingIndex.h"
#include "format/RecordingStream.h"
#include "player/CoverageRows.h"

namespace korv {

struct ShownRegion {
  std::size_t record = 0;      // 0: the key frame; n: delta frame n - 1 (0-based)
  std::uint32_t ordinal = 0;   // the region's place in its record's directory
  PixelRect rect;              // clipped to the picture
};

class PictureIndex {
 public:
  // One pass over every frame, reading region headers only, in memory that
  // does not grow with the recording. False when cancelled or the payload
  // fails on the way.
  bool Build(const RecordingStream& stream, const RecordingIndex& index, const std::atomic<bool>* cancel = nullptr);
  // The regions showing at checkpoint k's frame, oldest first; null when
  // that is not known: a translucent region, or one whose header tells no
  // rectangle, shows there, or too many regions do.
  const std::vector<ShownRegion>* At(std::size_t checkpoint) const;
  std::size_t MemoryBytes() const;

 private:
  struct Run {
    std::int32_t x0, x1;
    std::uint64_t owner;
  };
  void Reset(std::int32_t width, std::int32_t height);
  void Apply(std::size_t record, std::uint32_t ordinal, const RecordRegion& region);
  void ApplyRecord(std::size_t record, const std::uint8_t* data, std::size_t size);
  void Paint(std::uint64_t owner, const PixelRect& r);
  // Forgets the regions that show nowhere any more; the owners of the
  // pixels now, in painting order.
  std::vector<std::uint64_t> Compact();
  void Record(std::size_t checkpoint);

  std::int32_t width_ = 0, height_ = 0;
  std::vector<std::vector<Run>> rows_;  // who painted each pixel last, as runs of columns
  std::unordered_map<std::uint64_t, ShownRegion> owners_;
  std::uint64_t nextOwner_ = 0;
  std::size_t lastLive_ = 0;  // owners left by the last compaction
  // Since a translucent or shapeless region, until a region paints the
  // whole picture over, nothing is known.
  bool unknown_ = false;
  std::vector<std::optional<std::vector<ShownRegion>>> shown_;  // by checkpoint
};

}  // namespace korv
