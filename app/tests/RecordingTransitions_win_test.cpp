// Commands that arrive through a nested message loop while another one runs:
// a second set-up while the engine is being set up.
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
#include "app/tests/RecorderEnvironment.h"
#include "app/tests/RecorderWindowTest_win.h"
#include "app/tests/WineHelpers.h"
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

}  // namespace
}  // namespace korv
