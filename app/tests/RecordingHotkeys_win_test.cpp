// The two hotkeys through the real main window: keys injected with SendInput
// while a window of ours has the focus, polled by the recorder's own timer.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "app/Startup_win.h"
#include "app/tests/RecorderEnvironment_win.h"
#include "app/tests/RecorderDriver_win.h"
#include "app/tests/RecorderWindowTest_win.h"
#include "base/Gbk.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Menu_win.h"
#include "framework/Window_win.h"
#include "format/RecordingFile.h"
#include "settings/SettingsFilePath_win.h"
#include "testing/FileDialogs_win.h"
#include "testing/MessagePump_win.h"
#include "testing/RunSoon_win.h"
#include "testing/UserInput_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using test::FillFileDialog;
using test::FindThreadWindow;
using test::FocusWindow;
using test::Key;
using test::PressUntil;
using test::PumpFor;
using test::PumpUntil;
using test::RunSoon;
using test::TextOf;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::RecorderEnvironment);

// Holds the key down for a few poll periods.
void PressFor(WORD vk, DWORD ms) {
  Key(vk, true);
  PumpFor(ms);
  Key(vk, false);
  PumpFor(100);
}

// The main window is hidden while recording: injected keys reach this
// process through the test's own focus window.
class RecordingHotkeysTest : public test::RecorderWindowTest {
 protected:
  RecordingHotkeysTest() : RecorderWindowTest(L"korv_hotkeys_") {}
};

TEST_F(RecordingHotkeysTest, DuringARunTheStartKeyPausesAndResumesAndTheStopKeyWritesTheFile) {
  RunSoon([this] { return FillFileDialog(L"保存录像文件", path); });
  recorder()->RunCommand(kCmdToggleRecording);
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  ASSERT_FALSE(IsWindowVisible(window->hwnd()));
  FocusWindow focus;

  ASSERT_TRUE(PressUntil(VK_F9, [] { return recorder()->session().recordingState() == RecordingState::Paused; }));
  EXPECT_EQ(MenuItemText(window->menuBar(), kCmdToggleRecording), L"&F.继续");
  EXPECT_EQ(window->recordTimer.period(), 0u);
  PumpFor(300);  // one press, one toggle
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Paused);

  ASSERT_TRUE(PressUntil(VK_F9, [] { return recorder()->session().recordingState() == RecordingState::Recording; }));
  EXPECT_EQ(window->recordTimer.period(), 100u);
  PumpFor(300);
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Recording);

  ASSERT_TRUE(PressUntil(VK_F10, [] { return recorder()->session().recordingState() == RecordingState::Idle; }));
  EXPECT_TRUE(IsWindowVisible(window->hwnd()));
  RecordingCheck check = CheckRecordingFile(path);
  EXPECT_TRUE(check.Valid());
  EXPECT_EQ(check.payloadPieces, 6u);
  EXPECT_EQ(MenuItemText(window->menuBar(), kCmdToggleRecording), L"&F.开始录像");
}

TEST_F(RecordingHotkeysTest, IdleNeitherKeyDoesAnything) {
  FocusWindow focus;
  // A key that started a run would open the save dialog: note it and cancel.
  bool dialogSeen = false;
  RunSoon(
      [&] {
        if (HWND dlg = FindThreadWindow(L"保存录像文件", L"#32770")) {
          dialogSeen = true;
          PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        }
        return false;
      },
      40);
  const std::wstring textBefore = MenuItemText(window->menuBar(), kCmdToggleRecording);
  // Each held over several polls.
  PressFor(VK_F9, 300);
  PressFor(VK_F10, 300);
  focus.Take();
  PressFor(VK_F9, 300);
  PumpFor(800);
  EXPECT_FALSE(dialogSeen);
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Idle);
  EXPECT_EQ(recorder()->session().outputFile(), nullptr);
  EXPECT_EQ(window->recordTimer.period(), 0u);
  EXPECT_EQ(MenuItemText(window->menuBar(), kCmdToggleRecording), textBefore);
  EXPECT_FALSE(window->toolbar().IsEnabled(kItemStop));
  EXPECT_FALSE(fs::exists(path));

  // The same keys, the same focus: once a run exists they are heard.
  RunSoon([this] { return FillFileDialog(L"保存录像文件", path); });
  recorder()->RunCommand(kCmdToggleRecording);
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  focus.Take();
  EXPECT_TRUE(PressUntil(VK_F9, [] { return recorder()->session().recordingState() == RecordingState::Paused; }));
}

}  // namespace
}  // namespace korv
