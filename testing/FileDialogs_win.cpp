/*
 * Finds a common file dialog of this thread by title and class, then works it through its own
 * controls and commands.
 */
#include "testing/FileDialogs_win.h"

#include "testing/WindowSearch_win.h"

namespace korv::test {

HWND FileDialogNameBox(HWND dialog) {
  HWND name = GetDlgItem(dialog, 0x47c);
  return name ? name : GetDlgItem(dialog, 0x480);
}

bool FillFileDialog(const wchar_t* title, const std::wstring& path) {
  HWND dlg = FindThreadWindow(title, L"#32770");
  if (!dlg) return false;
  HWND name = FileDialogNameBox(dlg);
  if (!name) return false;
  SetWindowTextW(name, path.c_str());
  // Posted, so this returns before the dialog acts; the caller must let messages run.
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  return true;
}

bool CancelFileDialog(const wchar_t* title) {
  HWND dlg = FindThreadWindow(title, L"#32770");
  if (!dlg) return false;
  PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  return true;
}

}  // namespace korv::test
