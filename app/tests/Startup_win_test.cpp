// Start-up and shutdown: the composition-library seam, the whole start
// routine ended by ExitProgram, and the real executable as a user runs it.
#include "app/Startup_win.h"

#include <gtest/gtest.h>

#include <string>

#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "app/tests/WineHelpers.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Window_win.h"

namespace korv {
namespace {

using test::RunSoon;
using test::TextOf;

TEST(Startup, MissingCompositionLibraryLeavesHandleZeroAndStillStarts) {
  InitFramework();
  dwmLibrary = nullptr;
  StartGdiPlus(L"KorvNoSuchDwmapi.dll");
  EXPECT_EQ(dwmLibrary, nullptr);
  InitGlobals();
  {
    MainWindow window(*recorder());
    ASSERT_TRUE(window.Open());
    EXPECT_EQ(TextOf(window.hwnd()), L"KorvaneV1.2");
    EXPECT_TRUE(window.tray().present());
  }
  // The destroyed window posted WM_QUIT; the next test runs its own loop.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  ShutdownRoutine();
  EXPECT_EQ(recorder(), nullptr);
}

TEST(Startup, ExitProgramWhileIdleEndsTheLoopAndShutsDownOnce) {
  ResetShutdownForTests();
  bool sawWindow = false, globalsMade = false;
  RunSoon([&] {
    // The creation handler lets messages run, so wait until it is shown.
    MainWindow* mainWindow = recorder() ? recorder()->mainWindow : nullptr;
    if (!mainWindow || !mainWindow->hwnd() || !IsWindowVisible(mainWindow->hwnd())) return false;
    sawWindow = mainWindow && IsWindowVisible(mainWindow->hwnd()) && TextOf(mainWindow->hwnd()) == L"KorvaneV1.2";
    globalsMade = recorder() != nullptr;
    recorder()->ExitProgram();
    return true;
  });
  EXPECT_EQ(StartupRoutine(), 0);
  EXPECT_TRUE(sawWindow);
  EXPECT_TRUE(globalsMade);
  EXPECT_EQ(shutdownRuns(), 1);
  EXPECT_EQ(recorder(), nullptr);
  // Dwmapi.dll exists under Wine and is loaded by the normal start.
  EXPECT_NE(dwmLibrary, nullptr);
  RunShutdownRoutine();
  EXPECT_EQ(shutdownRuns(), 1);
}

std::wstring WinePath(const char* unixPath) {
  std::wstring p = L"Z:";
  for (const char* c = unixPath; *c; ++c) p += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return p;
}

struct Found {
  DWORD pid;
  HWND hwnd;
};

BOOL CALLBACK MatchRecorder(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == f->pid && IsWindowVisible(h) && TextOf(h) == L"KorvaneV1.2") {
    f->hwnd = h;
    return FALSE;
  }
  return TRUE;
}

TEST(Startup, RealRecorderStartsAndExits) {
  std::wstring exe = WinePath(KORVANE_EXE);
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  Found f{pi.dwProcessId, nullptr};
  for (int i = 0; i < 3000 && !f.hwnd; ++i) {
    EnumWindows(MatchRecorder, reinterpret_cast<LPARAM>(&f));
    if (!f.hwnd) Sleep(20);
  }
  ASSERT_NE(f.hwnd, nullptr);
  EXPECT_NE(GetMenu(f.hwnd), nullptr);
  PostMessageW(f.hwnd, WM_COMMAND, kCmdExit, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  if (code == STILL_ACTIVE) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
}  // namespace korv
