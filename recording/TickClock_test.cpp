#include "recording/TickClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korv {
namespace {

constexpr std::int32_t kInterval = 100;

struct Tick {
  std::int64_t recordedMs;  // pauses left out
  bool withFrame;           // false: the encoders were a whole bound behind
  std::uint32_t unchanged;  // records of no change the tick must write
};

struct ClockCase {
  const char* name;
  std::vector<Tick> ticks;
};

// The ticks of a run that keeps time: the first at 100 ms, one every 100 ms.
std::vector<Tick> OnTime(int count) {
  std::vector<Tick> ticks;
  for (int k = 1; k <= count; ++k) ticks.push_back({k * kInterval, true, 0});
  return ticks;
}

std::vector<Tick> Then(std::vector<Tick> ticks, const std::vector<Tick>& more) {
  ticks.insert(ticks.end(), more.begin(), more.end());
  return ticks;
}

TEST(TickClockTest, EveryTickWritesWhatKeepsTheStreamAtOneRecordPerInterval) {
  const ClockCase cases[] = {
      {"the first tick", {{100, true, 0}}},
      {"the first tick before its interval (a tick run by hand)", {{3, true, 0}}},
      {"on time", OnTime(5)},
      {"on time with the tick count's steps of 16 ms", {{94, true, 0}, {203, true, 0}, {297, true, 0}}},
      {"late by 0.5 intervals", Then(OnTime(2), {{250, true, 0}, {350, true, 0}, {450, true, 0}})},
      {"late by 1 interval", Then(OnTime(2), {{400, true, 1}, {500, true, 0}})},
      {"late by 2.7 intervals", Then(OnTime(2), {{570, true, 3}, {670, true, 0}})},
      {"late by 10 intervals", Then(OnTime(2), {{1300, true, 10}, {1400, true, 0}})},
      {"a stall of 3 s", Then(OnTime(3), {{3300, true, 29}, {3400, true, 0}})},
      {"ticks left out by the encoders", Then(OnTime(2), {{300, false, 1}, {400, false, 1}, {500, true, 0}})},
      {"a late tick left out by the encoders", Then(OnTime(2), {{520, false, 3}, {600, true, 0}})},
      // Recorded time stands still while paused: 3 s of pause owe nothing.
      {"pause and resume", Then(OnTime(5), {{600, true, 0}, {700, true, 0}})},
      // The pause, 60 ms after a tick, writes the time since it; the first
      // tick after the resume comes an interval later and owes nothing.
      {"a pause that closes the gap", Then(OnTime(5), {{560, false, 1}, {660, true, 0}, {760, true, 0}})},
      {"the stop closes the gap", Then(OnTime(3), {{380, false, 1}})},
      {"the stop after a stall", Then(OnTime(3), {{2340, false, 20}})},
      // Paused 40 ms after a tick: the timer starts again at the resume.
      {"a pause between two ticks", Then(OnTime(5), {{640, true, 0}, {740, true, 0}})},
      // Two timer messages close together: the second one's frame is written
      // although it is ahead, and the next tick owes nothing for it.
      {"a coalesced tick", Then(OnTime(2), {{210, true, 0}, {300, true, 0}, {500, true, 0}})},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    TickClock clock(kInterval);
    std::int64_t lastMs = 0;
    for (std::size_t k = 0; k < c.ticks.size(); ++k) {
      const Tick& t = c.ticks[k];
      const std::uint32_t unchanged = clock.Unchanged(t.recordedMs, t.withFrame);
      EXPECT_EQ(unchanged, t.unchanged) << "tick " << k << " at " << t.recordedMs << " ms";
      clock.Count(unchanged + (t.withFrame ? 1 : 0));
      lastMs = t.recordedMs;
    }
    // After the last tick the records come within one interval of the time.
    const std::int64_t kept = static_cast<std::int64_t>(clock.records()) * kInterval;
    EXPECT_LE(kept - lastMs, kInterval) << clock.records() << " records at " << lastMs << " ms";
    EXPECT_LE(lastMs - kept, kInterval) << clock.records() << " records at " << lastMs << " ms";
  }
}

}  // namespace
}  // namespace korv
