#include "framework/Subclass_win.h"

namespace korv {

bool InstallWindowProc(HWND window, WNDPROC proc, WNDPROC& previous) {
  // A null result is an error only when the last error says so.
  SetLastError(0);
  const LONG_PTR replaced = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  if (!replaced && GetLastError() != 0) return false;
  previous = reinterpret_cast<WNDPROC>(replaced);
  return true;
}

void RestoreWindowProc(HWND window, WNDPROC previous) {
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}

LRESULT CallPreviousProc(WNDPROC previous, HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  return previous ? CallWindowProcW(previous, window, msg, wp, lp) : DefWindowProcW(window, msg, wp, lp);
}

}  // namespace korv
