#include "player/PlayerKey.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

using Action = PlayerKey::Action;

TEST(PlayerKey, KeysAndTheirRepeats) {
  constexpr std::uint32_t kWasDown = 1u << 30;
  const struct {
    const char* name;
    std::uint32_t key, flags;
    Action action;
    std::int64_t stepMs;
  } cases[] = {
      {"space pressed", 0x20, 1, Action::TogglePlay, 0},
      {"space held", 0x20, kWasDown | 1, Action::Nothing, 0},
      {"home", 0x24, 1, Action::ToStart, 0},
      {"home held", 0x24, kWasDown | 4, Action::ToStart, 0},
      {"left", 0x25, 1, Action::Step, -5000},
      {"left without a count", 0x25, 0, Action::Step, -5000},
      {"right repeated", 0x27, kWasDown | 3, Action::Step, 15000},
      {"right at the largest count", 0x27, 0xFFFF, Action::Step, 5000LL * 0xFFFF},
      {"up", 0x26, 1, Action::NotOurs, 0},
      {"letter", 'A', 1, Action::NotOurs, 0},
  };
  for (const auto& c : cases) {
    const PlayerKey k = PlayerKeyFor(c.key, c.flags);
    EXPECT_EQ(k.action, c.action) << c.name;
    EXPECT_EQ(k.stepMs, c.stepMs) << c.name;
  }
}

}  // namespace
}  // namespace korv
