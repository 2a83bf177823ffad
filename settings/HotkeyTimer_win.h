#pragma once
// The Win32 side of the hotkeys: a HotkeyRegistry polled by one window-less
// 50 ms thread timer of the creating (GUI) thread, reading GetAsyncKeyState
// and sleeping zero-length between registrations. The timer starts with the
// first AddHotkey and lives as long as this object.
#include <cstdint>

#include "settings/HotkeyRegistry.h"

namespace korv {

class HotkeyTimer {
 public:
  static constexpr unsigned kPeriodMs = 50;

  HotkeyTimer();
  ~HotkeyTimer();
  HotkeyTimer(const HotkeyTimer&) = delete;
  HotkeyTimer& operator=(const HotkeyTimer&) = delete;

  HotkeyRegistry& Registry() { return registry_; }
  // The id SetTimer gave the poll timer; 0 before the first AddHotkey.
  std::uintptr_t TimerId() const { return timerId_; }
  // How many times a system timer was created; stays 1 once running.
  int TimersStarted() const { return timersStarted_; }

 private:
  bool StartTimer();

  std::uintptr_t timerId_ = 0;
  int timersStarted_ = 0;
  HotkeyRegistry registry_;
};

}  // namespace korv
