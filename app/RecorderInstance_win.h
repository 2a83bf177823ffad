#pragma once
// One recorder per user session. The first start keeps a named mutex of the
// session's namespace for the life of its process, so a recorder that is
// killed never blocks the next start; a later start wakes the running
// recorder's main window and ends before it makes any window of its own.
#include <windows.h>

#include "framework/Scoped_win.h"

namespace korv {

class RecorderInstance {
 public:
  RecorderInstance();

  // False when another recorder of this session runs already.
  bool first() const { return first_; }

 private:
  ScopedHandle mutex_;
  bool first_ = true;
};

// What a later start posts to the running recorder's main window.
UINT StartedAgainMessage();

// Finds the running recorder's main window, waiting up to `waitMs` for one
// that is still being made, lets it take the foreground and posts
// StartedAgainMessage. False when no window came.
bool WakeRunningRecorder(DWORD waitMs = 5000);

}  // namespace korv
