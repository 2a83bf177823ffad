#pragma once
// The settings file for tests that drive the real recorder as a process:
// raw 8-bit frames at 100 ms (quick to capture, so a tick is a tick), F9
// and F10, and the finished prompt on or off.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "base/Gbk.h"
#include "capture/CaptureConfig.h"
#include "settings/HotkeySettings.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsStore.h"

namespace korv::test {

inline void WriteQuickSettings(bool skipPrompt) {
  std::error_code ec;
  std::filesystem::remove(SettingsFilePath(), ec);
  CaptureConfig c{};
  c.bitDepth = 8;
  c.rowStep = 15;
  c.quality = 30;
  c.imageFormat = 3;
  c.playerTitle = Utf8ToGbk("正在播放");
  c.intervalMs = 100;
  HotkeySettings keys{};
  keys.startPause = {VK_F9, 0};
  keys.stop = {VK_F10, 0};
  ASSERT_TRUE(SaveSettings(SettingsFilePath(), c, keys, PortableSettingsFiles()));
  if (skipPrompt) ASSERT_TRUE(StoreSkipFinishedPrompt(SettingsFilePath(), PortableSettingsFiles()));
}

}  // namespace korv::test
