#pragma once
// The recorder's settings for the tests that drive its main window in-process.
#include <windows.h>

#include <filesystem>

#include "app/Commands.h"
#include "app/Globals.h"
#include "base/Gbk.h"
#include "settings/SettingsFilePath_win.h"

namespace korv::test {

// A settings file that the next main window loads: raw 8-bit frames (quick
// to capture and encode), row step 15, 100 ms, F9 and F10.
inline void SaveQuickRecordingSettings() {
  recordingState = RecordingState::Idle;
  *captureConfig = {};
  captureConfig->bitDepth = 8;
  captureConfig->rowStep = 15;
  captureConfig->quality = 30;
  captureConfig->imageFormat = 3;
  captureConfig->playerTitle = Utf8ToGbk("正在播放");
  captureConfig->intervalMs = 100;
  hotkeySettings.startPause = {VK_F9, 0};
  hotkeySettings.stop = {VK_F10, 0};
  std::error_code ec;
  std::filesystem::remove(SettingsFilePath(), ec);
  SaveSettings();
}

}  // namespace korv::test
