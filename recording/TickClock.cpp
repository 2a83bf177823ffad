#include "recording/TickClock.h"

#include <algorithm>
#include <limits>

#include "base/Check.h"

namespace korv {

TickClock::TickClock(std::int32_t intervalMs) : intervalMs_(intervalMs) { KORV_CHECK(intervalMs > 0); }

std::uint32_t TickClock::Unchanged(std::int64_t recordedMs, bool withFrame) const {
  if (recordedMs <= 0) return 0;
  // Rounded to the nearest interval: a tick a little early or late owes
  // nothing, so on-time ticks never write a record of no change.
  const std::uint64_t due = static_cast<std::uint64_t>((recordedMs + intervalMs_ / 2) / intervalMs_);
  const std::uint64_t have = records_ + (withFrame ? 1 : 0);
  if (due <= have) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(due - have, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace korv
