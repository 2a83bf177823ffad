/*
 * Fills an OPENFILENAMEW from a FileDialog's properties, runs the common save or open dialog for
 * the owner window, and copies the chosen path back into the same object. ShowSave and ShowOpen
 * share one routine and differ in the system function called and in which of the two optional
 * flags may be set.
 */
#include "framework/FileDialog_win.h"

#include <commdlg.h>

#include <vector>

namespace korv {
namespace {

bool Show(FileDialog& d, HWND owner, bool save) {
  // The API wants NUL-separated pairs ending in two NULs.
  std::wstring filter = d.filter;
  for (wchar_t& c : filter) {
    if (c == L'|') c = L'\0';
  }
  filter.append(2, L'\0');

  std::vector<wchar_t> buf(32768, L'\0');
  // Copies at most one character less than the buffer holds, so a longer name is cut and the
  // terminating zero stays.
  d.fileName.copy(buf.data(), buf.size() - 1);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = d.filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buf.data();
  ofn.nMaxFile = static_cast<DWORD>(buf.size());
  ofn.lpstrTitle = d.title.empty() ? nullptr : d.title.c_str();
  ofn.lpstrDefExt = d.defaultExt.empty() ? nullptr : d.defaultExt.c_str();
  ofn.lpstrInitialDir = d.initialDir.empty() ? nullptr : d.initialDir.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (save && d.overwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  if (!save && d.mustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
  BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!ok) return false;
  d.path = buf.data();
  return true;
}

}  // namespace

bool FileDialog::ShowSave(HWND owner) { return Show(*this, owner, true); }
bool FileDialog::ShowOpen(HWND owner) { return Show(*this, owner, false); }

}  // namespace korv
