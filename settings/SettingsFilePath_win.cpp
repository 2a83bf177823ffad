/*
 * Asks Windows for its directory and appends the file name.
 */
#include "settings/SettingsFilePath_win.h"

#include <windows.h>

#include <string>

namespace korv {

std::filesystem::path SettingsFilePath() {
  std::wstring dir(MAX_PATH, L'\0');
  UINT n = GetWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  // When the buffer is too small, the call returns the size it needs, not a length, so it is
  // repeated with more room.
  if (n >= dir.size()) {
    dir.resize(n + 1);
    n = GetWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  }
  // A failed call returns 0, which leaves the directory empty and the path as "\korv.ini".
  dir.resize(n < dir.size() ? n : 0);
  if (dir.empty() || dir.back() != L'\\') dir += L'\\';
  return std::filesystem::path(dir + L"korv.ini");
}

}  // namespace korv
