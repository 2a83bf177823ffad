// Start-up and shutdown: the composition-library seam, the whole start
// routine ended by ExitProgram, and the real executable as a user runs it.
#include "app/Startup_win.h"

#include <gtest/gtest.h>

#include <string>

#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Window_win.h"
#include "testing/RunSoon_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"
#include "testing/WinePath.h"

namespace korv {
namespace {

using test::RunSoon;
using test::TextOf;
using test::WaitTopLevel;
using test::WinePath;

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
    MainWindow* mainWindow = recorder() ? recorder()->mainWindow() : nullptr;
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

TEST(Startup, RealRecorderStartsAndExits) {
  std::wstring exe = WinePath(KORVANE_EXE);
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const HWND recorder = WaitTopLevel(pi.dwProcessId, L"KorvaneV1.2", L"", 60000);
  ASSERT_NE(recorder, nullptr);
  EXPECT_NE(GetMenu(recorder), nullptr);
  PostMessageW(recorder, WM_COMMAND, kCmdExit, 0);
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
