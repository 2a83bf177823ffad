/*
 * Drains the thread's message queue between polls of a condition, so a wait never starves the
 * windows and timers of the waiting thread.
 */
#include "testing/MessagePump_win.h"

namespace korv::test {

void PumpMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    PumpMessages();
    if (done()) return true;
    if (GetTickCount64() > end) return false;
    // Wakes early for new input; the 10 ms cap keeps polling conditions that no message announces.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpFor(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  WaitFor([end] { return GetTickCount64() >= end; }, ms + 1000);
}

}  // namespace korv::test
