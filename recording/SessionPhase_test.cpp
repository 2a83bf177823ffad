#include "recording/SessionPhase.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "settings/HotkeyRegistry.h"

namespace korv {
namespace {

using P = SessionPhase;
using C = SessionCommand;
constexpr Admission R = Admission::Run, Q = Admission::Queue, X = Admission::Refuse, A = Admission::Again,
                    W = Admission::Wait;
constexpr P kPhases[kSessionPhaseCount] = {P::Idle, P::Starting, P::Recording, P::Paused, P::Stopping, P::Building};

// What each command meets in each phase with no tick or apply under way,
// in the order of kPhases.
struct CommandRow {
  C command;
  const char* name;
  Admission in[kSessionPhaseCount];
};
constexpr CommandRow kCommands[] = {
    //                                  Idle Starting Recording Paused Stopping Building
    {C::Toggle, "toggle", {R, X, R, R, X, X}},
    {C::Stop, "stop", {X, X, R, R, X, X}},
    {C::Hotkey, "hotkey", {X, Q, R, R, Q, Q}},
    {C::SessionEnd, "session end", {X, X, R, R, X, W}},
    {C::OfferUnfinished, "offer", {R, X, X, X, X, X}},
    {C::Exit, "exit", {R, Q, R, R, Q, Q}},
    {C::Close, "close", {R, X, R, R, X, X}},
    {C::Tick, "tick", {X, X, R, X, X, X}},
    {C::Apply, "apply", {R, R, R, R, R, R}},
};

TEST(SessionPhase, EachCommandIsTakenQueuedOrRefusedByPhase) {
  for (const CommandRow& row : kCommands)
    for (int i = 0; i < kSessionPhaseCount; ++i)
      EXPECT_EQ(Admit(kPhases[i], row.command), row.in[i]) << row.name << " in " << PhaseName(kPhases[i]);
}

TEST(SessionPhase, ATickOrAnApplyUnderWayMeetsItsOwnKindOnly) {
  for (P phase : kPhases) {
    SCOPED_TRACE(PhaseName(phase));
    EXPECT_EQ(Admit(phase, C::Tick, kTickRunning), X);
    EXPECT_EQ(Admit(phase, C::Apply, kApplyRunning), A);
    EXPECT_EQ(Admit(phase, C::Apply, kTickRunning), R);
    EXPECT_EQ(Admit(phase, C::Tick, kApplyRunning), Admit(phase, C::Tick));
    for (C other : {C::Toggle, C::Stop, C::Hotkey, C::SessionEnd, C::OfferUnfinished, C::Exit, C::Close})
      EXPECT_EQ(Admit(phase, other, kTickRunning | kApplyRunning), Admit(phase, other));
  }
}

TEST(SessionPhase, ARunsLivesAreAllowedAndShortcutsAreNot) {
  const std::vector<std::vector<P>> lives = {
      {P::Idle, P::Starting, P::Idle},  // cancelled, or the file cannot be written
      {P::Idle, P::Starting, P::Recording, P::Paused, P::Recording, P::Stopping, P::Building, P::Idle},
      {P::Idle, P::Starting, P::Recording, P::Paused, P::Stopping, P::Building, P::Idle},
      {P::Idle, P::Starting, P::Recording, P::Stopping, P::Idle},  // a failed write keeps the stream raw
      {P::Idle, P::Building, P::Idle},                              // an unfinished run offered
  };
  for (const std::vector<P>& life : lives)
    for (std::size_t i = 1; i < life.size(); ++i)
      EXPECT_TRUE(PhaseTransitionAllowed(life[i - 1], life[i])) << PhaseName(life[i - 1]) << " to " << PhaseName(life[i]);
  const P shortcuts[][2] = {{P::Idle, P::Recording}, {P::Recording, P::Idle}, {P::Paused, P::Idle},
                            {P::Building, P::Recording}, {P::Stopping, P::Recording}, {P::Starting, P::Stopping}};
  for (const auto& s : shortcuts)
    EXPECT_FALSE(PhaseTransitionAllowed(s[0], s[1])) << PhaseName(s[0]) << " to " << PhaseName(s[1]);
  for (P phase : kPhases) EXPECT_FALSE(PhaseTransitionAllowed(phase, phase)) << PhaseName(phase);
}

// A tap let go before the poll is heard by the poll after it; during a start,
// a stop or a build the session keeps it for afterwards instead of losing it.
TEST(SessionPhase, AHotkeyTapDuringATransitionIsQueued) {
  constexpr int kF9 = 120;
  const Admission expected[kSessionPhaseCount] = {X, Q, R, R, Q, Q};
  for (int i = 0; i < kSessionPhaseCount; ++i) {
    SCOPED_TRACE(PhaseName(kPhases[i]));
    std::int16_t f9 = 1;  // pressed and let go since the last query
    HotkeyRegistry keys([&](std::int32_t vk) { return vk == kF9 ? std::exchange(f9, 0) : std::int16_t{0}; },
                        [] { return true; });
    std::vector<Admission> taken;
    keys.AddHotkey([&](const Text&) { taken.push_back(Admit(kPhases[i], C::Hotkey)); }, kF9, 0);
    keys.PollHotkeys();
    keys.PollHotkeys();
    EXPECT_EQ(taken, std::vector<Admission>{expected[i]});
  }
}

}  // namespace
}  // namespace korv
