// One recorder per session, with the real korvane.exe as separate processes:
// a second start while a run records leaves one recorder whose hotkeys still
// work, and taps shorter than the hotkey poll are each heard.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "app/tests/QuickSettings_win.h"
#include "base/Gbk.h"
#include "format/RecordingFile.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsRunStore.h"
#include "settings/SettingsStore.h"
#include "testing/FileDialogs_win.h"
#include "testing/MessagePump_win.h"
#include "testing/Process_win.h"
#include "testing/RemoteToolbar_win.h"
#include "testing/TempFolder.h"
#include "testing/UserInput_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WinePath.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using test::FileDialogNameBox;
using test::FocusWindow;
using test::Key;
using test::PressUntil;
using test::Process;
using test::WaitFor;
using test::WaitTopLevel;
using test::WriteQuickSettings;

// Drives the recorder from outside its process: commands are posted to its window, its state is
// read from the text of one toolbar button, and hotkeys are injected as real key presses.
// RunningRecorder has to Start first, which finds the handles that BeginRun and RecordButton use.
// Each test then launches a second process, waits for it to end and counts the main windows on the
// desktop. This callback adds matches to the vector passed through its LPARAM and returns TRUE so
// that the enumeration goes on.
BOOL CALLBACK CollectMainWindow(HWND h, LPARAM lp) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 63);
  if (std::wstring(cls) == kMainWindowClass) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

// Every top-level window of the main window's class, shown or hidden.
std::vector<HWND> MainWindows() {
  // EnumWindows returns after its last callback, so a local vector will do. No process is singled
  // out: a window left behind by an earlier test would be counted too.
  std::vector<HWND> found;
  EnumWindows(CollectMainWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct RunningRecorder {
  Process process;
  HWND main = nullptr, toolbar = nullptr;

  // True only once the process runs, its main window has appeared and the toolbar is found; after
  // false the handles may be null.
  bool Start() {
    if (!process.Start(test::WinePath(KORVANE_EXE))) return false;
    main = WaitTopLevel(process.pid(), kMainTitle, L"", 60000);
    toolbar = main ? GetDlgItem(main, kIdToolbar) : nullptr;
    return toolbar != nullptr;
  }
  // "暂停" while recording, "继续" while paused, "开始录像" when idle.
  std::wstring RecordButton() const {
    // Toolbar messages that carry pointers are not marshalled between processes, so the helper
    // needs the process handle too.
    return test::ToolbarButtonText(process.pi.hProcess, toolbar, kCmdToggleRecording);
  }
  bool BeginRun(const std::wstring& path) const {
    // Posted, since a sent command would not return until the save dialog had closed.
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(kCmdToggleRecording, 0), 0);
    HWND dialog = WaitTopLevel(process.pid(), L"保存录像文件", L"#32770", 30000);
    HWND name = dialog ? FileDialogNameBox(dialog) : nullptr;
    if (!name) return false;
    // Windows copies WM_SETTEXT text across processes. It is sent, so the name is in place before
    // OK is posted.
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    // Both signs are needed: the window has hidden itself and the button offers a pause.
    return WaitFor([&] { return !IsWindowVisible(main) && RecordButton() == L"暂停"; }, 30000);
  }
};

class SingleRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before any recorder starts, since the processes read this file.
    WriteQuickSettings(true);
    path = test::TempFilePath(L"korv_single_.exe").wstring();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(SettingsFilePath(), ec);
  }
  std::wstring path;
};

TEST_F(SingleRecorder, ASecondStartWhileRecordingLeavesOneRecorderWhoseKeysStillWork) {
  RunningRecorder first;
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(first.BeginRun(path));

  Process second;
  ASSERT_TRUE(second.Start(test::WinePath(KORVANE_EXE)));
  // Starts at 1 so that an exit code never filled in cannot pass for success.
  DWORD code = 1;
  ASSERT_TRUE(second.WaitExit(60000, &code));
  EXPECT_EQ(code, 0u);
  const std::vector<HWND> windows = MainWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0], first.main);
  // The run goes on, hidden.
  EXPECT_FALSE(IsWindowVisible(first.main));
  EXPECT_EQ(first.RecordButton(), L"暂停");

  // Takes the focus elsewhere, so the keys must reach a recorder that is hidden and not in front.
  FocusWindow focus;
  ASSERT_TRUE(PressUntil(VK_F9, [&] { return first.RecordButton() == L"继续"; }));
  // Back to recording, the state the first tap below starts from.
  ASSERT_TRUE(PressUntil(VK_F9, [&] { return first.RecordButton() == L"暂停"; }));

  // Taps shorter than the 50 ms poll: each one toggles.
  int toggles = 0;
  for (int i = 0; i < 8; ++i) {
    const std::wstring next = i % 2 == 0 ? L"继续" : L"暂停";
    Key(VK_F9, true);
    // Holds of 20, 25 and 30 ms in turn, all below the poll.
    Sleep(20 + 5 * (i % 3));
    Key(VK_F9, false);
    // A lost tap leaves the old text, so the wait runs out and the tap is not counted.
    if (WaitFor([&] { return first.RecordButton() == next; }, 10000)) ++toggles;
    test::PumpFor(150);
  }
  EXPECT_EQ(toggles, 8);

  ASSERT_TRUE(PressUntil(VK_F10, [&] { return first.RecordButton() == L"开始录像"; }, 60000));
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(first.main) != FALSE; }, 30000));
  EXPECT_TRUE(CheckRecordingFile(path).Valid());

  PostMessageW(first.main, WM_COMMAND, MAKEWPARAM(kCmdExit, 0), 0);
  // The process must be gone before TearDown deletes its files and the next test counts windows.
  EXPECT_TRUE(first.process.WaitExit(60000));
}

TEST_F(SingleRecorder, ASecondStartWhileIdleBringsTheShownWindowForward) {
  RunningRecorder first;
  ASSERT_TRUE(first.Start());
  FocusWindow focus;  // the foreground is elsewhere
  // Without this the final check could hold even if the second start did nothing.
  ASSERT_NE(GetForegroundWindow(), first.main);

  Process second;
  ASSERT_TRUE(second.Start(test::WinePath(KORVANE_EXE)));
  ASSERT_TRUE(second.WaitExit(60000));
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == first.main; }, 20000));
  EXPECT_EQ(MainWindows().size(), 1u);

  PostMessageW(first.main, WM_COMMAND, MAKEWPARAM(kCmdExit, 0), 0);
  EXPECT_TRUE(first.process.WaitExit(60000));
}

}  // namespace
}  // namespace korv
