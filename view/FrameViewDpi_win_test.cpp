// Runs the pixel-size tests again at 120 and 144 DPI. Wine reads the DPI from
// the registry when a process starts, so this program sets it and starts
// itself again; the child puts the old value back as soon as its own DPI is
// fixed, so the shared prefix stays at its DPI whatever becomes of the child.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/Scoped_win.h"

namespace {

const char kDesktopKey[] = "Control Panel\\Desktop";
int requestedDpi = 0;

// LogPixels, or -1 when the value is not there.
long ReadLogPixels() {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kDesktopKey, "LogPixels", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return -1;
  return static_cast<long>(value);
}

// -1 removes the value.
void WriteLogPixels(long dpi) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  if (dpi < 0) {
    RegDeleteValueA(key, "LogPixels");
  } else {
    const DWORD value = static_cast<DWORD>(dpi);
    RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  RegCloseKey(key);
}

TEST(ScreenDpi, IsTheRequestedOne) {
  korv::ScopedWindowDC screen(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen.get(), LOGPIXELSX), requestedDpi);
  EXPECT_EQ(GetDeviceCaps(screen.get(), LOGPIXELSY), requestedDpi);
}

// The child's exit status; 1 when it cannot be started or does not finish.
int RunChild(int argc, char** argv, int dpi, long previous) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self + "\" --at-dpi=" + std::to_string(dpi) +
                        " --restore=" + std::to_string(previous);
  for (int i = 1; i < argc; ++i) command += std::string(" \"") + argv[i] + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return 1;
  korv::ScopedHandle processHandle(process.hProcess), threadHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, 200000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    return 1;
  }
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}

}  // namespace

int main(int argc, char** argv) {
  long restore = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--at-dpi=", 9) == 0) requestedDpi = std::atoi(argv[i] + 9);
    if (std::strncmp(argv[i], "--restore=", 10) == 0) restore = std::atol(argv[i] + 10);
  }
  if (requestedDpi > 0) {
    SetProcessDPIAware();
    korv::ScopedWindowDC screen(nullptr);
    GetDeviceCaps(screen.get(), LOGPIXELSX);  // the process's DPI is fixed from here on
    WriteLogPixels(restore);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
  }
  const long previous = ReadLogPixels();
  int failed = 0;
  for (int dpi : {120, 144}) {
    std::printf("view_dpi_win_tests: at %d DPI\n", dpi);
    std::fflush(stdout);
    WriteLogPixels(dpi);
    if (RunChild(argc, argv, dpi, previous) != 0) failed = 1;
    WriteLogPixels(previous);
  }
  return failed;
}
