#pragma once
// Keeps the frame stream at one record per interval of recorded time. The
// player shows every record for one interval, so a tick that comes late, or
// one that is left out (the encoders behind, a late or coalesced timer, a
// stalled process), owes records of no change: without them the recording
// would play faster than it was recorded. The next real frame carries every
// change since the last one, so those records need no picture.
#include <cstdint>

namespace korv {

class TickClock {
 public:
  // `intervalMs` is the run's recording interval, at least 1.
  explicit TickClock(std::int32_t intervalMs);

  // The records of no change the tick at `recordedMs` (the run's recorded
  // time so far, pauses left out) must write, beside its own frame when
  // `withFrame`, so that the records times the interval come within half an
  // interval of the recorded time. A tick that is ahead owes none; its frame
  // is written all the same.
  std::uint32_t Unchanged(std::int64_t recordedMs, bool withFrame) const;
  // Counts records handed to the stream, of no change or not.
  void Count(std::uint32_t records) { records_ += records; }
  std::uint64_t records() const { return records_; }

 private:
  std::int32_t intervalMs_;
  std::uint64_t records_ = 0;
};

}  // namespace korv
