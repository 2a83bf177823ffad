#pragma once
// Letting the GUI thread's messages run from inside a handler or a wait, so
// that the caller can be re-entered. A WM_QUIT met on the way is put back in
// the queue for the loop that owns it.
#include <windows.h>

namespace korv {

// Lets the messages already queued run. Leaves a WM_QUIT it meets in the
// queue and returns false then.
bool PumpPendingMessages();

enum class PumpWaitEnd {
  Signalled,  // the handle is signalled
  TimedOut,   // the time passed first
  Quit,       // a WM_QUIT came; it is back in the queue
  Failed,     // the wait itself failed
};

// Lets the thread's messages run until `handle` (may be null: none) is
// signalled or `timeoutMs` (INFINITE: no limit) have passed. After a WM_QUIT
// it waits for `handle` without running messages.
PumpWaitEnd WaitPumpingMessages(HANDLE handle, DWORD timeoutMs = INFINITE);

}  // namespace korv
