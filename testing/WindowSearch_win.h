#pragma once
// Finding top-level windows and controls by what a user sees of them.
#include <windows.h>

#include <string>

namespace korv::test {

// A visible top-level window of process `pid` (0: any) with that title
// (empty: any) and class (empty: any).
HWND FindTopLevel(DWORD pid, const std::wstring& title, const std::wstring& cls = L"");
HWND WaitTopLevel(DWORD pid, const std::wstring& title, const std::wstring& cls = L"", DWORD timeoutMs = 20000);

// A visible top-level window of this thread with that title (and class).
HWND FindThreadWindow(const std::wstring& title, const wchar_t* cls = nullptr);
// The message box of this thread with that caption, shown or not yet; null
// when there is none.
HWND FindMessageBox(const wchar_t* caption);

// A descendant with that control id.
HWND FindDescendant(HWND parent, int id);

}  // namespace korv::test
