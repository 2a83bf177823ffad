// Where the settings file lives on a Windows system.
#include "settings/SettingsFilePath_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace korv {
namespace {

TEST(SettingsFilePath, IsKorvIniInTheWindowsDirectory) {
  wchar_t windir[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windir, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::wstring expected(windir, n);
  if (expected.back() != L'\\') expected += L'\\';
  expected += L"korv.ini";
  EXPECT_EQ(SettingsFilePath().wstring(), expected);
}

}  // namespace
}  // namespace korv
