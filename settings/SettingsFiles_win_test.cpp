// Saves through the Win32 file layer: interrupted at every step, and the
// process killed while it saves, the settings file stays a packed block.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "format/CompressedBlock.h"
#include "settings/Presets.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsStore.h"
#include "settings/tests/DyingFiles.h"
#include "testing/FileBytes.h"
#include "testing/TempFolder.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// The parent test sets this variable to the settings path and the child process inherits it. In an
// ordinary run it is unset, so SaveLoopChild skips instead of entering its endless loop.
const char kChildVar[] = "KORV_SETTINGS_SAVE_LOOP";

using test::ReadFileBytes;

CaptureConfig Config(Preset p) {
  CaptureConfig c;
  AssignPreset(p, c);
  return c;
}

TEST(Win32Save, InterruptedAtAnyStepLeavesOldOrNewBlock) {
  const test::TempFolder dir("save-seam");
  fs::path path = dir / "korv.ini";
  SettingsFiles& files = PortableSettingsFiles();
  HotkeySettings keys{{120, 0}, {121, 0}};
  ASSERT_TRUE(SaveSettings(path, Config(Preset::High), keys, files));
  const Bytes newText = Decompress(ReadFileBytes(path));
  ASSERT_TRUE(SaveSettings(path, Config(Preset::Low), keys, files));
  const Bytes oldText = Decompress(ReadFileBytes(path));
  for (std::size_t keep : {std::size_t{0}, std::size_t{9}, std::size_t{60}}) {
    for (int dieAt = 1; dieAt < 10; ++dieAt) {
      ASSERT_TRUE(SaveSettings(path, Config(Preset::Low), keys, files));
      DyingFiles dying(files, dieAt, keep);
      SaveSettings(path, Config(Preset::High), keys, dying);
      Bytes now = Decompress(ReadFileBytes(path));
      ASSERT_FALSE(now.empty()) << dieAt;
      EXPECT_TRUE(now == oldText || now == newText) << dieAt;
      if (!dying.Dead()) {
        EXPECT_EQ(now, newText);
      }
    }
  }
}

// Child side of the kill test: saves two configurations in turn until killed.
TEST(SaveLoopChild, Run) {
  const char* target = std::getenv(kChildVar);
  if (!target) {
    GTEST_SKIP() << "runs only as the child of KilledWhileSaving";
  }
  fs::path path(target);
  HotkeySettings keys{{120, 0}, {121, 0}};
  for (unsigned i = 0;; ++i) {
    SaveSettings(path, Config(i % 2 ? Preset::High : Preset::Low), keys, PortableSettingsFiles());
  }
}

TEST(Win32Save, KilledWhileSavingLeavesOldOrNewBlock) {
  const test::TempFolder dir("save-kill");
  fs::path path = dir / "korv.ini";
  HotkeySettings keys{{120, 0}, {121, 0}};
  ASSERT_TRUE(SaveSettings(path, Config(Preset::High), keys, PortableSettingsFiles()));
  const Bytes highText = Decompress(ReadFileBytes(path));
  ASSERT_TRUE(SaveSettings(path, Config(Preset::Low), keys, PortableSettingsFiles()));
  const Bytes lowText = Decompress(ReadFileBytes(path));

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --gtest_filter=SaveLoopChild.Run";
  SetEnvironmentVariableA(kChildVar, path.string().c_str());
  int endedLow = 0, endedHigh = 0;
  for (int round = 0; round < 12; ++round) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Different kill points each round; the wait only spreads them out.
    WaitForSingleObject(pi.hProcess, 150 + 37 * round);
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    Bytes now = Decompress(ReadFileBytes(path));
    ASSERT_FALSE(now.empty()) << "round " << round;
    EXPECT_TRUE(now == lowText || now == highText) << "round " << round;
    (now == lowText ? endedLow : endedHigh)++;
  }
  std::printf("rounds ending with the low/high file: %d/%d\n", endedLow, endedHigh);
  SetEnvironmentVariableA(kChildVar, nullptr);
}

}  // namespace
}  // namespace korv
