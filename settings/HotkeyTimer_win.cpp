#include "settings/HotkeyTimer_win.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace korv {
namespace {

// Window-less timers carry no user data, so the procedure finds its owner by id.
// Only the GUI thread creates and polls timers: no lock.
std::vector<std::pair<UINT_PTR, HotkeyTimer*>>& LiveTimers() {
  static std::vector<std::pair<UINT_PTR, HotkeyTimer*>> timers;
  return timers;
}

void CALLBACK PollTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  try {
    for (const auto& [timerId, owner] : LiveTimers()) {
      if (timerId == id) {
        owner->Registry().PollHotkeys();
        return;
      }
    }
  } catch (...) {
    // An action that throws loses that tick only; nothing leaves a timer callback.
  }
}

std::int16_t AsyncKeyState(std::int32_t virtualKey) {
  return static_cast<std::int16_t>(GetAsyncKeyState(virtualKey));
}

}  // namespace

HotkeyTimer::HotkeyTimer()
    : registry_(AsyncKeyState, [this] { return StartTimer(); }, [] { Sleep(0); }) {}

HotkeyTimer::~HotkeyTimer() {
  if (!timerId_) return;
  KillTimer(nullptr, timerId_);
  auto& timers = LiveTimers();
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [this](const auto& t) { return t.second == this; }),
               timers.end());
}

bool HotkeyTimer::StartTimer() {
  if (timerId_) return true;
  UINT_PTR id = SetTimer(nullptr, 0, kPeriodMs, PollTimerProc);
  if (!id) return false;
  ++timersStarted_;
  timerId_ = id;
  LiveTimers().emplace_back(id, this);
  return true;
}

}  // namespace korv
