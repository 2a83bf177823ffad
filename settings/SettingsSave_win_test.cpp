// Saves through the Win32 file layer: interrupted at every step, and the
// process killed while it saves, the settings file stays a packed block.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "format/CompressedBlock.h"
#include "settings/Presets.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTestFiles.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// Parent and child must use the same name: the parent puts the settings path in it, and the child
// takes its presence as the signal to start saving.
const char kChildVar[] = "KORV_SETTINGS_SAVE_LOOP";

// The process id in the name keeps test runs going on at the same time apart, and the caller's
// name separates the tests within one run. Process ids are reused, so leftovers of an earlier run
// are removed before the folder is created.
fs::path FreshDir(const char* name) {
  wchar_t buf[MAX_PATH];
  GetTempPathW(MAX_PATH, buf);
  fs::path dir = fs::path(buf) / (std::string("korv-save-") + name + "-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A file that cannot be opened comes back as empty bytes, not as an error.
Bytes FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CaptureConfig Config(Preset p) {
  CaptureConfig c;
  AssignPreset(p, c);
  return c;
}

TEST(SettingsFilePath, IsKorvIniInTheWindowsDirectory) {
  wchar_t windir[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windir, MAX_PATH);
  ASSERT_GT(n, 0u);
  // The returned length excludes the terminating null, so it can serve directly as the string
  // length.
  std::wstring expected(windir, n);
  // Windows adds a trailing backslash only when the directory is the root of a drive.
  if (expected.back() != L'\\') expected += L'\\';
  expected += L"korv.ini";
  EXPECT_EQ(SettingsFilePath().wstring(), expected);
}

TEST(Win32Save, InterruptedAtAnyStepLeavesOldOrNewBlock) {
  fs::path path = FreshDir("seam") / "korv.ini";
  SettingsFiles& files = Win32SettingsFiles();
  HotkeySettings keys{{120, 0}, {121, 0}};
  ASSERT_TRUE(SaveSettings(path, Config(Preset::High), keys, files));
  const Bytes newText = Decompress(FileBytes(path));
  ASSERT_TRUE(SaveSettings(path, Config(Preset::Low), keys, files));
  const Bytes oldText = Decompress(FileBytes(path));
  for (std::size_t keep : {std::size_t{0}, std::size_t{9}, std::size_t{60}}) {
    // One save makes at most five calls on the file layer: Exists, Read, Write, Replace, and
    // Remove after a failure.
    for (int dieAt = 1; dieAt < 10; ++dieAt) {
      ASSERT_TRUE(SaveSettings(path, Config(Preset::Low), keys, files));
      DyingFiles dying(files, dieAt, keep);
      SaveSettings(path, Config(Preset::High), keys, dying);
      Bytes now = Decompress(FileBytes(path));
      ASSERT_FALSE(now.empty()) << dieAt;
      EXPECT_TRUE(now == oldText || now == newText) << dieAt;
      // A layer that never died means a complete save, and then only the High text is right.
      if (!dying.Dead()) {
        EXPECT_EQ(now, newText);
      }
    }
  }
  fs::remove_all(path.parent_path());
}

// Child side of the kill test: saves two configurations in turn until killed.
TEST(SaveLoopChild, Run) {
  // Without the variable this is a normal test run, and the loop below would never return.
  const char* target = std::getenv(kChildVar);
  if (!target) {
    GTEST_SKIP() << "runs only as the child of KilledWhileSaving";
  }
  fs::path path(target);
  HotkeySettings keys{{120, 0}, {121, 0}};
  // The counter may wrap: it is unsigned, and the alternation between even and odd carries on
  // across the wrap.
  for (unsigned i = 0;; ++i) {
    SaveSettings(path, Config(i % 2 ? Preset::High : Preset::Low), keys, Win32SettingsFiles());
  }
}

TEST(Win32Save, KilledWhileSavingLeavesOldOrNewBlock) {
  fs::path path = FreshDir("kill") / "korv.ini";
  HotkeySettings keys{{120, 0}, {121, 0}};
  ASSERT_TRUE(SaveSettings(path, Config(Preset::High), keys, Win32SettingsFiles()));
  const Bytes highText = Decompress(FileBytes(path));
  ASSERT_TRUE(SaveSettings(path, Config(Preset::Low), keys, Win32SettingsFiles()));
  const Bytes lowText = Decompress(FileBytes(path));

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --gtest_filter=SaveLoopChild.Run";
  // This must come before CreateProcessW, which is given no environment block and so passes on the
  // parent's current one.
  SetEnvironmentVariableA(kChildVar, path.string().c_str());
  int endedLow = 0, endedHigh = 0;
  for (int round = 0; round < 12; ++round) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // The command line is passed through data() because CreateProcessW may write to that buffer
    // and needs it to be modifiable.
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Different kill points each round; the wait only spreads them out.
    WaitForSingleObject(pi.hProcess, 150 + 37 * round);
    TerminateProcess(pi.hProcess, 1);
    // Waiting without a limit makes sure the child is gone before its file is read and the next
    // round starts another one.
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    Bytes now = Decompress(FileBytes(path));
    // A kill may leave the temporary file behind; only the settings file itself has to unpack to
    // something.
    ASSERT_FALSE(now.empty()) << "round " << round;
    EXPECT_TRUE(now == lowText || now == highText) << "round " << round;
    (now == lowText ? endedLow : endedHigh)++;
  }
  // The split depends on timing, so it is printed for information and not checked.
  std::printf("rounds ending with the low/high file: %d/%d\n", endedLow, endedHigh);
  // Passing null deletes the variable, so a later SaveLoopChild in this process skips.
  SetEnvironmentVariableA(kChildVar, nullptr);
  fs::remove_all(path.parent_path());
}

}  // namespace
}  // namespace korv
