/*
 * Dispatches the thread's queued messages, alone or between waits on a handle, and posts a WM_QUIT
 * again when it takes one out.
 */
#include "framework/PumpWait_win.h"

namespace korv {

bool PumpPendingMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return true;
}

PumpWaitEnd WaitPumpingMessages(HANDLE handle, DWORD timeoutMs) {
  const DWORD started = GetTickCount();
  const DWORD count = handle ? 1 : 0;
  for (;;) {
    // Unsigned subtraction survives the tick count wrapping: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const DWORD waited = GetTickCount() - started;
    const DWORD left = timeoutMs == INFINITE ? INFINITE : waited >= timeoutMs ? 0 : timeoutMs - waited;
    // Input already seen but not yet removed wakes the wait too.
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, &handle, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // Without a handle the count is 0, and this same value means that messages are waiting.
    if (woke == WAIT_OBJECT_0 && handle) return PumpWaitEnd::Signalled;
    if (woke == WAIT_FAILED) return PumpWaitEnd::Failed;
    if (!PumpPendingMessages()) {
      if (handle) WaitForSingleObject(handle, INFINITE);
      return PumpWaitEnd::Quit;
    }
    // Tested after pumping, so even a timeout of 0 runs what is already queued.
    if (woke == WAIT_TIMEOUT || (timeoutMs != INFINITE && GetTickCount() - started >= timeoutMs))
      return PumpWaitEnd::TimedOut;
  }
}

}  // namespace korv
