#pragma once
// Letting this thread's messages run while a test waits. The bounds are
// guards against hangs, never measurements.
#include <windows.h>

#include <functional>

namespace korv::test {

// Runs every message already queued for this thread.
void PumpMessages();

// Runs messages until `done` holds or `timeoutMs` passes; true when `done` came.
bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs = 20000);

// The same with the bound counted in rounds of 10 ms; PumpUntil([] { return
// true; }) runs the queued messages once.
inline bool PumpUntil(const std::function<bool()>& done, int maxRounds = 400) {
  return WaitFor(done, static_cast<DWORD>(maxRounds) * 10);
}

// Runs messages for `ms` milliseconds.
void PumpFor(DWORD ms);

}  // namespace korv::test
