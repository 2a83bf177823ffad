#pragma once
// The recorder's settings for the tests that drive its main window in-process.
#include <windows.h>

#include <filesystem>

#include "app/Recorder_win.h"
#include "app/Startup_win.h"
#include "base/Gbk.h"
#include "settings/SettingsFilePath_win.h"

namespace korv::test {

// A settings file that the next main window loads: raw 8-bit frames (quick
// to capture and encode), row step 15, 100 ms, F9 and F10.
inline void SaveQuickRecordingSettings() {
  recorder()->session().SetStateForTests(RecordingState::Idle);
  recorder()->captureConfig = {};
  recorder()->captureConfig.bitDepth = 8;
  recorder()->captureConfig.rowStep = 15;
  recorder()->captureConfig.quality = 30;
  recorder()->captureConfig.imageFormat = 3;
  recorder()->captureConfig.playerTitle = Utf8ToGbk("正在播放");
  recorder()->captureConfig.intervalMs = 100;
  recorder()->hotkeySettings.startPause = {VK_F9, 0};
  recorder()->hotkeySettings.stop = {VK_F10, 0};
  std::error_code ec;
  std::filesystem::remove(SettingsFilePath(), ec);
  recorder()->SaveSettings();
}

}  // namespace korv::test
