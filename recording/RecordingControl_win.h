#pragma once
// The recording run: start, pause, resume and stop, the capture and blink
// ticks, and the commands that set the engine up outside a run. The command
// operations themselves are declared in app/Commands.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korv {

// Filled by RecordTick while set (benchmarks): for each tick that appended,
// the performance counter at its start and after its append, and the bytes
// appended. Pending messages run after the second reading. Null by default.
struct RecordTickCounters {
  std::vector<std::int64_t> startCounts;
  std::vector<std::int64_t> endCounts;
  std::vector<std::size_t> bytes;
};
void SetRecordTickCounters(RecordTickCounters* counters);

}  // namespace korv
