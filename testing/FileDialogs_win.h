#pragma once
// The common file dialogs filled in and closed as a user would.
#include <windows.h>

#include <string>

namespace korv::test {

// The name box: a combo box (cmb13) in the Explorer-style template, an edit
// (edt1) in older ones; null when the dialog has neither.
HWND FileDialogNameBox(HWND dialog);

// Types `path` into the name box of the dialog and presses OK; false while
// that dialog of this thread is not up.
bool FillFileDialog(const wchar_t* title, const std::wstring& path);
bool CancelFileDialog(const wchar_t* title);

}  // namespace korv::test
