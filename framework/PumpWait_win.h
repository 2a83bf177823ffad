#pragma once
// Waiting on the GUI thread while its windows go on working: messages are
// dispatched until a handle is signalled or a time has passed.
#include <windows.h>

namespace korv {

enum class PumpWaitEnd {
  Signalled,  // the handle is signalled
  TimedOut,   // the time passed first
  Quit,       // a WM_QUIT came; it was posted again before the return
  Failed,     // the wait itself failed
};

// Dispatches this thread's messages until `handle` (may be null: none) is
// signalled or `timeoutMs` (INFINITE: no limit) have passed. A WM_QUIT stops
// the dispatching: the wait for `handle` goes on without it, and the quit is
// posted again before the return so that the loop that owns it ends.
PumpWaitEnd WaitPumpingMessages(HANDLE handle, DWORD timeoutMs);

}  // namespace korv
