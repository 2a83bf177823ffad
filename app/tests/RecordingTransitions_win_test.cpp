// Commands that arrive through a nested message loop while another one runs:
// a second set-up while the engine is being set up, a hotkey while a start
// waits in its save dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "app/Startup_win.h"
#include "app/tests/RecorderDriver_win.h"
#include "app/tests/RecorderEnvironment_win.h"
#include "app/tests/RecorderWindowTest_win.h"
#include "testing/FileDialogs_win.h"
#include "testing/MessagePump_win.h"
#include "testing/RunSoon_win.h"
#include "testing/TempFolder.h"
#include "testing/UserInput_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"
#include "format/RecordingFile.h"
#include "framework/Menu_win.h"
#include "settings/Presets.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsStore.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using test::CancelFileDialog;
using test::FillFileDialog;
using test::FindMessageBox;
using test::FindThreadWindow;
using test::Key;
using test::PumpFor;
using test::PumpUntil;
using test::RunSoon;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::RecorderEnvironment);

class RecordingTransitionsTest : public test::RecorderWindowTest {
 protected:
  RecordingTransitionsTest() : RecorderWindowTest(L"korv_transit_") {}
};

TEST_F(RecordingTransitionsTest, PresetCommandsQueuedTogetherSetTheEngineUpWithoutAnError) {
  const std::vector<std::vector<int>> batches = {
      {kCmdPresetLow, kCmdPresetHigh}, {kCmdPresetHigh, kCmdPresetLow, kCmdPresetNormal}};
  for (const auto& batch : batches) {
    int errorBoxes = 0;
    // Watches for the set-up failure box for as long as the commands run.
    RunSoon(
        [&] {
          if (HWND box = FindMessageBox(L"启动失败")) {
            ++errorBoxes;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
          }
          return false;
        },
        40);
    for (int id : batch) PostMessageW(window->hwnd(), WM_COMMAND, id, 0);
    PumpFor(2200);
    EXPECT_EQ(errorBoxes, 0);
    CaptureConfig last;
    const int id = batch.back();
    AssignPreset(id == kCmdPresetLow ? Preset::Low : id == kCmdPresetHigh ? Preset::High : Preset::Normal, last);
    EXPECT_EQ(recorder()->captureConfig.intervalMs, last.intervalMs);
    EXPECT_EQ(recorder()->captureConfig.rowStep, last.rowStep);
    EXPECT_TRUE(recorder()->captureEngine.ready());
    IniText ini = ReadSettingsText(SettingsFilePath());
    EXPECT_EQ(ini.Find(SettingsSection(), SettingsKeyName(SettingsKey::IntervalMs)),
              FormatSettingsInt(last.intervalMs));
  }
}

TEST_F(RecordingTransitionsTest, HotkeyPressedDuringTheStartTakesEffectAfterIt) {
  // The stop key is moved off F10, the menu key, which a dialog would answer.
  recorder()->hotkeySettings.stop = {VK_F8, 0};
  recorder()->RegisterHotkeys();
  struct Case {
    const char* name;
    WORD key;
    bool cancel;
    RecordingState after;
  } cases[] = {
      {"pause", VK_F9, false, RecordingState::Paused},
      {"stop", VK_F8, false, RecordingState::Idle},
      {"pause, start cancelled", VK_F9, true, RecordingState::Idle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(path, ec);
    int step = 0, ticks = 0;
    std::size_t queuedInDialog = 0;
    RunSoon([&] {
      if (step == 0) {
        HWND dialog = FindThreadWindow(L"保存录像文件", L"#32770");
        if (!dialog) return false;
        // Injected keys reach the process of the focused window.
        SetForegroundWindow(dialog);
        step = 1;
      } else if (step == 1) {
        Key(c.key, true);
        step = 2;
      } else if (step == 2 && ++ticks >= 6) {  // several polls of the hotkeys
        Key(c.key, false);
        queuedInDialog = recorder()->session().queuedHotkeys();
        step = 3;
      } else if (step == 3) {
        return c.cancel ? CancelFileDialog(L"保存录像文件") : FillFileDialog(L"保存录像文件", path);
      }
      return false;
    });
    recorder()->RunCommand(kCmdToggleRecording);
    EXPECT_EQ(queuedInDialog, 1u);  // heard while the dialog was up, kept for later
    EXPECT_EQ(recorder()->session().recordingState(), c.after);
    if (c.after == RecordingState::Idle && recorder()->session().recordingState() != RecordingState::Idle)
      recorder()->RunCommand(kCmdStopRecording);
    if (c.after == RecordingState::Paused) {
      EXPECT_EQ(window->recordTimer.period(), 0u);
      EXPECT_EQ(MenuItemText(window->menuBar(), kCmdToggleRecording), L"&F.继续");
      recorder()->RunCommand(kCmdStopRecording);
    }
    if (c.cancel) {
      EXPECT_FALSE(fs::exists(path));
    } else {
      EXPECT_TRUE(CheckRecordingFile(path).Valid());
    }
    // Nothing left over for the next run.
    EXPECT_TRUE(recorder()->session().queuedHotkeys() == 0);
    PumpFor(200);
  }
}

}  // namespace
}  // namespace korv
