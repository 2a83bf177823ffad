#pragma once
// The picture after any number of delta frames, composed from the stream and
// its index without painting every frame. Going back from the target over
// the checkpoints, it reads the frames' region headers until the regions
// between cover the whole picture, or it reaches a checkpoint whose picture
// a PictureIndex knows (the key frame at the latest); going forward again,
// it paints only what no later region paints over. A scrolling screen is
// composed from its last few frames, any other from a checkpoint's few
// regions and the frames since; once whole pictures are kept (PictureSnapshots),
// from the latest of them and the frames since.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/FrameCursor.h"
#include "format/RecordingIndex.h"
#include "format/RecordingStream.h"
#include "player/CoverageRows.h"
#include "player/FramePicture.h"
#include "player/PictureIndex.h"
#include "player/PictureSnapshots.h"

namespace korv {

class SeekComposer {
 public:
  // Both must outlive the composer.
  SeekComposer(const RecordingStream& stream, const RecordingIndex& index);
  // The pictures of the checkpoints, once known; null: none.
  void SetPictures(const PictureIndex* pictures) { pictures_ = pictures; }
  // The whole pictures, used as they are made; null: none.
  void SetSnapshots(const PictureSnapshots* snapshots) { snapshots_ = snapshots; }

  // The picture after `frames` delta frames (0: the key frame alone; past the
  // last frame: after the last one) into `out`. False when cancelled, when
  // the payload fails on the way or the picture cannot be held.
  bool Compose(std::size_t frames, FramePicture& out, const std::atomic<bool>* cancel = nullptr);

  enum class Base {
    KeyFrame,    // painted from the key frame on
    Covered,     // the frames since one cover the whole picture
    Checkpoint,  // a checkpoint's regions, then the frames since
    Snapshot,    // a whole picture kept, then the frames since
  };
  struct Stats {
    std::size_t framesRead = 0;  // frame records inflated, both ways
    std::size_t regionsPainted = 0;
    std::size_t regionsSkipped = 0;
    Base base = Base::KeyFrame;
  };
  const Stats& stats() const { return stats_; }
  std::size_t MemoryBytes() const;

 private:
  struct RegionHead {
    PixelRect rect;
    bool empty = true;   // no payload: the view paints nothing
    bool known = false;  // the header gave the rectangle
    bool opaque = false;
  };
  // The regions shown at the latest checkpoint at or before `target` that
  // the pictures know, and the checkpoint's frame; null and 0 when none.
  const std::vector<ShownRegion>* Floor(std::size_t target, std::size_t& frame) const;
  bool ScanBack(std::size_t target, std::size_t floor, const std::atomic<bool>* cancel);
  bool ReadSegment(std::size_t from, std::size_t to, const std::atomic<bool>* cancel);
  bool PaintShown(const std::vector<ShownRegion>& shown, FramePicture& out, const std::atomic<bool>* cancel);
  bool PaintForward(std::size_t target, FramePicture& out, const std::atomic<bool>* cancel);
  RegionHead Head(std::int32_t x, std::int32_t y, const std::uint8_t* payload, std::size_t size) const;
  // Painted unless the regions after it cover it.
  void PaintUncovered(FramePicture& out, std::int32_t x, std::int32_t y, const std::uint8_t* payload,
                      std::size_t size);

  const RecordingStream& stream_;
  const RecordingIndex& index_;
  const PictureIndex* pictures_ = nullptr;
  const PictureSnapshots* snapshots_ = nullptr;
  FrameCursor cursor_;
  CoverageRows covered_;
  // One entry per region of the frames from scannedFrom_ to the target,
  // whether to paint it; the last region of the last frame comes first.
  std::vector<std::uint8_t> paint_;
  std::size_t scannedFrom_ = 0;
  std::size_t start_ = 0;  // the first frame to read going forward
  // The regions of one segment between checkpoints, and where each frame's begin.
  std::vector<RegionHead> segment_;
  std::vector<std::size_t> segmentFrames_;
  Stats stats_;
};

}  // namespace korv
