#pragma once
// Global hotkeys detected by polling the asynchronous key state. A key counts
// as hit when it was pressed since the previous query of that key, whether it
// is still down or was already let go (a tap shorter than the poll); every
// query clears the "pressed since" bit, so the order of the queries is part
// of the behaviour.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Bytes.h"

namespace korv {

using HotkeyAction = std::function<void(const Text& argument)>;

// The signed 16-bit asynchronous state of a virtual-key code.
using KeyStateQuery = std::function<std::int16_t(std::int32_t virtualKey)>;

// A press since the previous query: -32767 (0x8001, still down) or 1 (let go
// again). A key held since before that query reads -32768 (0x8000) and is no
// new press; any other value is none either.
constexpr bool IsFreshPress(std::int16_t state) { return state == -32767 || state == 1; }

struct HotkeyRegistration {
  HotkeyAction action;
  std::int32_t key = 0;
  std::int32_t modifiers = 0;  // 1 Ctrl, 2 Shift, 4 Alt
  std::int32_t id = 0;
  Text argument;
};

// Queries `key` and then the modifiers in the fixed order of its mask and runs
// the action when all tests pass; stops querying at the first failed test. A
// mask outside 0 to 7 queries nothing. True when the action ran.
bool CheckHotkey(const HotkeyRegistration& registration, const KeyStateQuery& keyState);

class HotkeyRegistry {
 public:
  // startTimer: starts the periodic PollHotkeys timer, true on success; it is
  // asked again only while no timer runs. yield: gives up the rest of the time
  // slice between two registrations.
  HotkeyRegistry(KeyStateQuery keyState, std::function<bool()> startTimer,
                 std::function<void()> yield = {});

  // The new id, or 0 when a registration with the same key and modifiers
  // exists. Starts the timer first, also for a refused registration.
  std::int32_t AddHotkey(HotkeyAction action, std::int32_t key, std::int32_t modifiers,
                         Text argument = {});
  // Drops every registration and restarts the ids; the timer keeps running.
  void ClearHotkeys();
  // The timer procedure: CheckHotkey on each registration in order. An action
  // may clear or add registrations; the poll then ends.
  void PollHotkeys();

  const std::vector<HotkeyRegistration>& Registrations() const { return registry_; }
  std::int32_t NextHotkeyId() const { return nextHotkeyId_; }
  bool TimerRunning() const { return timerRunning_; }

 private:
  KeyStateQuery keyState_;
  std::function<bool()> startTimer_;
  std::function<void()> yield_;
  std::vector<HotkeyRegistration> registry_;
  std::int32_t nextHotkeyId_ = 0;
  bool timerRunning_ = false;
  std::uint64_t generation_ = 0;  // changes with every edit of the list
};

}  // namespace korv
