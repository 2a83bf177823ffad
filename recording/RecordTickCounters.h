#pragma once
// Readings of the performance counter that the recording session takes when
// it is given somewhere to put them (benchmarks, tests).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korv {

struct RecordTickCounters {
  // For each tick that queued a frame: at its start and once it is queued
  // (pending messages run after that).
  std::vector<std::int64_t> startCounts;
  std::vector<std::int64_t> endCounts;
  // The bytes of each entry appended to the file, in order.
  std::vector<std::size_t> bytes;
  // Ticks left out because the encoders were behind by the whole bound.
  std::size_t skippedTicks = 0;
  // Ticks running at once: now, and at most.
  int depth = 0;
  int maxDepth = 0;
  // When a start hid the main window, and when it had its key frame.
  std::int64_t hiddenCount = 0;
  std::int64_t keyFrameCount = 0;
};

}  // namespace korv
