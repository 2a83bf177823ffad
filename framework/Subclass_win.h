#pragma once
// Subclassing: a window procedure put in front of a window's own, passing on
// what it does not answer to the one it replaced.
#include <windows.h>

namespace korv {

// Puts `proc` in as the window procedure of `window`; `previous` gets the one
// it replaced. False, nothing changed, when the window could not take it.
bool InstallWindowProc(HWND window, WNDPROC proc, WNDPROC& previous);

// Puts `previous` back, as at the window's WM_NCDESTROY or a detach.
void RestoreWindowProc(HWND window, WNDPROC previous);

// Passes a message on to the replaced procedure; DefWindowProcW when there
// was none.
LRESULT CallPreviousProc(WNDPROC previous, HWND window, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace korv
