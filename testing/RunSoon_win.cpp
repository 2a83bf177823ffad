/*
 * Keeps one pending action in a function static and retries it from a thread timer, which fires
 * while the thread dispatches messages.
 */
#include "testing/RunSoon_win.h"

#include <windows.h>

namespace korv::test {
namespace {

struct Pending {
  std::function<bool()> action;
  int triesLeft = 0;
};

Pending& PendingAction() {
  static Pending p;
  return p;
}

void CALLBACK RunPendingAction(HWND, UINT, UINT_PTR id, DWORD) {
  Pending& p = PendingAction();
  // A timer that finds no action left removes itself.
  if (!p.action) {
    KillTimer(nullptr, id);
    return;
  }
  // A try is used up when the action returns false.
  const bool done = p.action() || --p.triesLeft <= 0;
  if (done) {
    KillTimer(nullptr, id);
    p.action = nullptr;
  }
}

}  // namespace

void RunSoon(std::function<bool()> action, int tries) {
  PendingAction() = {std::move(action), tries};
  SetTimer(nullptr, 0, 50, RunPendingAction);
}

}  // namespace korv::test
