#pragma once
// What windows and controls say, also those of other processes.
#include <windows.h>

#include <string>

namespace korv::test {

// The window's text through WM_GETTEXT, which is marshalled across processes
// (GetWindowText does not read controls of another process). Empty when the
// window does not answer within five seconds.
std::wstring TextOf(HWND hwnd);

std::wstring ClassOf(HWND hwnd);

// The text of a message box: its static control has id 0xFFFF.
std::wstring MessageBoxText(HWND box);

}  // namespace korv::test
