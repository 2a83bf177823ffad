#pragma once
// Where the delta frames of a recording lie in its compressed payload: the
// frame count and checkpoints from which a FrameCursor takes up inflating.
// One pass over the whole payload builds it and applies the validity rule
// on the way, in bounded memory.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Bytes.h"
#include "format/ByteSource.h"
#include "format/RecordingFile.h"
#include "format/ResumableInflater.h"

namespace korv {

using ProgressFn = std::function<void(std::size_t, std::size_t)>;

// Memory bounds of streamed playback, none of them growing with the length
// of the recording. Data beyond them is taken as a lack of memory: the
// payload then fails as one that does not decompress (0 pieces).
struct StreamLimits {
  std::size_t maxFrameBytes = 64u << 20;       // one delta frame record
  std::size_t maxFieldBytes = 64u << 20;       // each of fields 2 to 6
  std::size_t maxKeyFrameBytes = 64u << 20;    // the decompressed key frame
  std::uint64_t checkpointSpacing = 4u << 20;  // payload bytes between checkpoints
  std::size_t maxCheckpointBytes = 8u << 20;   // all checkpoints of an index
};

struct RecordingCheckpoint {
  InflatePoint point;
  std::uint64_t out = 0;   // payload offset at the point
  std::size_t frame = 0;   // the first frame that starts at or after `out`
  std::uint64_t skip = 0;  // bytes from `out` to that frame's start
};

struct RecordingIndex {
  std::size_t frameCount = 0;
  std::size_t largestFrame = 0;                  // bytes of the longest frame record
  std::vector<RecordingCheckpoint> checkpoints;  // rising `out` and `frame`

  // The last checkpoint whose frame is at most `frame`, or null.
  const RecordingCheckpoint* Before(std::size_t frame) const;
  std::size_t MemoryBytes() const;
};

struct PayloadPassResult {
  LoadError error = LoadError::None;
  std::size_t pieces = 0;  // the failing count when error != None
  bool cancelled = false;  // stopped through `cancel`; error is then PayloadPieces
  bool outOfMemory = false;  // the pass could not allocate; error is then PayloadPieces
};

// One pass over the block at [blockAt, blockAt + blockSize) of `source`, a
// recording's CompressedBlock (the second piece of its container split):
// the payload rule with LoadRecording's answer, the index, and fields 2 to 6
// as they are stored (trailer[0] is field 2).
// Checkpoints sit at the writer's flush points, where nothing but the
// position is kept, and elsewhere every 2 x checkpointSpacing with a 32 KiB
// window; a flush point whose data does refer back past it is found out by
// inflating from it in this pass and keeps its window. `progress` is told
// the percent of the declared length inflated; `cancel` stops the pass.
PayloadPassResult IndexPayload(const ByteSource& source, std::uint64_t blockAt, std::uint64_t blockSize,
                               const StreamLimits& limits, RecordingIndex& index, Bytes (&trailer)[5],
                               const ProgressFn& progress = {}, const std::atomic<bool>* cancel = nullptr);

}  // namespace korv
