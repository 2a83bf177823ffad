// Settings that would break a recording, through the real main window: a
// hostile settings file at start-up, a title with a separator at the build,
// and what the settings window refuses at OK.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "app/Startup_win.h"
#include "app/tests/RecorderDriver_win.h"
#include "app/tests/RecorderEnvironment_win.h"
#include "app/tests/RecorderWindowTest_win.h"
#include "testing/FileBytes.h"
#include "testing/FileDialogs_win.h"
#include "testing/MessagePump_win.h"
#include "testing/RunSoon_win.h"
#include "testing/TempFolder.h"
#include "testing/UserInput_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"
#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "settings/HostileSettingsFiles.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindow_win.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using test::FillFileDialog;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test::FindMessageBox;
using test::MessageBoxText;
using test::PumpFor;
using test::PumpUntil;
using test::RunSoon;

// Puts unusable settings in front of the recorder at three points: when the main window opens,
// when a run starts, and when OK is pressed in the settings window. A command blocks while its
// dialog is up, so the answer is queued with RunSoon beforehand; its callback is called again
// while it returns false. Results are then read from the live records in recorder(), the bytes of
// the settings file, and the recording loaded back from disk.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::RecorderEnvironment);

// A load error is only an EXPECT, because ASSERT needs a function returning void; the caller's
// checks then go on with whatever the result holds.
LoadedRecording LoadFile(const std::wstring& path) {
  Bytes bytes = ReadFileBytes(path);
  LoadResult r = LoadRecording(bytes.data(), bytes.size());
  EXPECT_EQ(r.error, LoadError::None);
  return r.recording;
}

// Packed, and every key as the window would store it.
void ExpectValidSettingsFile() {
  const Bytes packed = ReadFileBytes(SettingsFilePath());
  // The magic is read from offset 0, so a short file has to stop here. The ASSERT leaves only this
  // helper, and the calling test continues.
  ASSERT_GE(packed.size(), 8u);
  EXPECT_EQ(LoadU32(packed.data(), packed.size(), 0), kCompressedBlockMagic);
  test::SettingsRecords r;
  EXPECT_FALSE(ReadCheckedSettings(ReadSettingsText(SettingsFilePath()), r.config, r.hotkeys, r.skipFinishedPrompt));
}

TEST(HostileSettingsFile, RecorderStartsOnValidSettingsRecordsAndLeavesTheFileValid) {
  const char* const names[] = {"random bytes", "empty", "plain text", "interval 0", "interval 2147483647",
                               "row step 99", "format 7", "title with a separator"};
  const auto files = test::HostileSettingsFiles();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // Cases are looked up by name, so one that is renamed or dropped fails at the ASSERT instead
    // of going untested, and the end iterator is not dereferenced.
    auto f = std::find_if(files.begin(), files.end(), [&](const auto& h) { return h.name == name; });
    ASSERT_NE(f, files.end());
    WriteFileBytes(SettingsFilePath(), f->bytes);
    const fs::path bad = SetAsideSettingsPath(SettingsFilePath());
    std::error_code ec;
    // A file set aside by an earlier pass would upset both checks on it below. With an error code
    // the call does not throw.
    fs::remove(bad, ec);
    // What does not unpack is set aside, and said once.
    const bool setAside = f->name == "random bytes" || f->name == "plain text";
    std::wstring told;
    if (setAside) {
      // Queued before the window is opened, since the box may come up while Open is still running.
      RunSoon([&] {
        HWND box = FindMessageBox(L"信息：");
        if (!box) return false;
        told = MessageBoxText(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
      });
    }
    // Back to defaults, so what is compared after Open cannot be left over from the previous file.
    recorder()->captureConfig = {};
    recorder()->hotkeySettings = {};
    const std::wstring path = test::TempFilePath(L"hostile.exe").wstring();
    {
      MainWindow window(*recorder());
      ASSERT_TRUE(window.Open());
      PumpUntil([] { return true; });
      if (setAside) {
        // The callback fills `told` from inside the message loop, so its text is waited for before
        // it is compared.
        EXPECT_TRUE(PumpUntil([&] { return !told.empty(); }));
        EXPECT_EQ(told, L"设置文件无法读取，已改名保留为：\r\n" + bad.wstring() + L"\r\n现在使用默认设置。");
        // Set aside means renamed, not rewritten: the kept file must match the hostile one byte
        // for byte.
        EXPECT_EQ(ReadFileBytes(bad), f->bytes);
      } else {
        EXPECT_FALSE(fs::exists(bad));
      }
      // Gathers the settings from the three places where they live, so one call can compare them
      // with the expected records.
      test::SettingsRecords loaded{recorder()->captureConfig, recorder()->hotkeySettings,
                                   recorder()->session().skipFinishedPrompt()};
      EXPECT_TRUE(test::SameRecords(loaded, f->expected));
      ExpectValidSettingsFile();

      // Nothing below answers a prompt after the stop. This has to follow the comparison above,
      // which includes the same flag.
      recorder()->session().SetSkipFinishedPrompt(true);
      RunSoon([&] { return FillFileDialog(L"保存录像文件", path); });
      recorder()->RunCommand(kCmdToggleRecording);
      ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
      const int interval = recorder()->captureConfig.intervalMs;
      EXPECT_EQ(window.recordTimer.period(), static_cast<UINT>(interval));
      // Four intervals and 300 ms leave time for the two frames asked for below: an interval of
      // 100 ms waits 700 ms. The sum is 32-bit, so 2147483647 would wrap round to 296 ms; the wait
      // relies on the interval the load is expected to leave.
      PumpFor(static_cast<DWORD>(interval) * 4 + 300);
      recorder()->RunCommand(kCmdStopRecording);
    }
    PumpUntil([] { return true; });
    EXPECT_TRUE(CheckRecordingFile(path).Valid());
    LoadedRecording rec = LoadFile(path);
    // The recording must carry the settings as loaded, not as the hostile file spelled them.
    EXPECT_EQ(rec.intervalMs, f->expected.config.intervalMs);
    EXPECT_EQ(rec.title, f->expected.config.playerTitle);
    EXPECT_GE(rec.frames.size(), 2u);
    // Checked a second time because a run notes its path in this same file.
    ExpectValidSettingsFile();
    fs::remove(path, ec);
    fs::remove(bad, ec);
  }
}

class TitleAtBuildTest : public test::RecorderWindowTest {
 protected:
  TitleAtBuildTest() : RecorderWindowTest(L"korv_title_") {}
};

TEST_F(TitleAtBuildTest, TitleWithASeparatorIsReplacedByTheDefaultTitle) {
  // One pass for each separator, since each cuts the file at a different level.
  for (std::string_view sep : {ContainerSeparator(), FieldSeparator(), FrameSeparator()}) {
    // As a title edited into the settings file would be, had it got past the load.
    recorder()->captureConfig.playerTitle = Utf8ToGbk("片") + std::string(sep) + "1";
    RunSoon([this] { return FillFileDialog(L"保存录像文件", path); });
    recorder()->RunCommand(kCmdToggleRecording);
    ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
    PumpFor(300);
    recorder()->RunCommand(kCmdStopRecording);
    RecordingCheck check = CheckRecordingFile(path);
    // The counts must be the same for all three separators; one written out inside the title would
    // be a further place to split.
    EXPECT_EQ(check.containerPieces, 2u);
    EXPECT_EQ(check.payloadPieces, 6u);
    // The title is replaced whole: neither the character before the separator nor the "1" after it
    // survives.
    EXPECT_EQ(LoadFile(path).title, Utf8ToGbk("正在播放"));
    // Otherwise the next pass could check this recording instead of its own.
    fs::remove(path);
  }
}

TEST_F(TitleAtBuildTest, AnEmptyTitleIsBuiltAsItIs) {
  // As an empty "窗口标题" in the settings file loads.
  recorder()->captureConfig.playerTitle.clear();
  RunSoon([this] { return FillFileDialog(L"保存录像文件", path); });
  recorder()->RunCommand(kCmdToggleRecording);
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  PumpFor(300);
  recorder()->RunCommand(kCmdStopRecording);
  EXPECT_TRUE(CheckRecordingFile(path).Valid());
  const LoadedRecording rec = LoadFile(path);
  // Empty is a valid title and must not be swapped for the default one.
  EXPECT_EQ(rec.title, "");
  EXPECT_GE(rec.frames.size(), 1u);
}

TEST_F(TitleAtBuildTest, ARunTheSettingsFileCannotRememberIsSaidBeforeItRecords) {
  // Held open without sharing: the run's path can neither be read nor written there.
  HANDLE hold = CreateFileW(SettingsFilePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // OPEN_EXISTING does not create the file, so this also proves that there was a settings file to
  // lock.
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  std::wstring told;
  // -1 means the box was never seen, which keeps that case apart from 0, a timer that was not
  // running.
  int ticksWhileTold = -1;
  bool dialogDone = false;
  RunSoon([&] {
    // Two dialogs come one after the other within the same command. The callback returns false
    // even once the save dialog is filled in, so that it lives on to meet the message box.
    if (!dialogDone) {
      dialogDone = FillFileDialog(L"保存录像文件", path);
      return false;
    }
    HWND box = FindMessageBox(L"信息：");
    if (!box) return false;
    told = MessageBoxText(box);
    // Sampled while the box is still up; after RunCommand returns the timer would already be
    // running.
    ticksWhileTold = window->recordTimer.running() ? 1 : 0;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
  });
  recorder()->RunCommand(kCmdToggleRecording);
  // No wait is needed: the box is closed before RunCommand returns.
  EXPECT_EQ(told, L"无法在设置文件中记下本次录像：如果录像意外中断，下次启动时将不会提示完成它。");
  EXPECT_EQ(ticksWhileTold, 0);  // said before it records
  // The run goes on.
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  PumpFor(400);
  recorder()->RunCommand(kCmdStopRecording);
  // Released after the stop, so the end of the run also has to cope with the locked file.
  CloseHandle(hold);
  EXPECT_TRUE(CheckRecordingFile(path).Valid());
  EXPECT_GE(LoadFile(path).frames.size(), 2u);
}

class SettingsRefusalTest : public test::RecorderWindowTest {
 protected:
  SettingsRefusalTest() : RecorderWindowTest(L"korv_refuse_") {}
};

// OK on the settings window opened from the menu, after `edit`: the message
// shown, and which control has the focus once it is closed. The window is
// then cancelled.
struct Refusal {
  std::wstring message;
  int focused = 0;
  // Stays false unless the settings window is found again after the message box has gone.
  bool stillOpen = false;
};

// Works through the dialogs in three steps while RunCommand is blocked: edit and press OK, read
// and dismiss the message, then note the focus and cancel. Cancelling is what lets RunCommand
// return.
Refusal RefuseOk(const std::function<void(HWND)>& edit) {
  Refusal r;
  int step = 0;
  RunSoon(
      [&] {
        HWND w = FindWindowW(L"KorvSettingsWindow", kSettingsWindowTitle);
        if (step == 0 && w) {
          edit(w);
          // Posted, because sending it would hold this callback inside the refusal's message box
          // and step 1 would not be reached.
          PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, IDOK)));
          step = 1;
        } else if (step == 1) {
          if (HWND box = FindMessageBox(L"信息：")) {
            r.message = MessageBoxText(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            step = 2;
          }
        } else if (step == 2 && w && !FindMessageBox(L"信息：")) {
          r.stillOpen = true;
          // GetFocus reports the focus of the calling thread, so this depends on the callback
          // running on the window's own thread.
          r.focused = GetDlgCtrlID(GetFocus());
          PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(w, IDCANCEL)));
          return true;
        }
        return false;
      },
      200);
  recorder()->RunCommand(kCmdSettings);
  return r;
}

// OK with `title` and another field changed beside it.
Refusal RefuseTitle(const wchar_t* title) {
  return RefuseOk([title](HWND w) {
    SetWindowTextW(GetDlgItem(w, kTitleEdit), title);
    // Must differ from the row step in use, or the check that it did not change would prove
    // nothing.
    SetWindowTextW(GetDlgItem(w, kRowStepEdit), L"9");
  });
}

// The window stays open at the title, and neither the records nor the file
// took the refused title or the other field changed with it.
void ExpectTitleRefusedAndNothingChanged(const Refusal& r, const CaptureConfig& before, const Bytes& fileBefore) {
  EXPECT_TRUE(r.stillOpen);
  EXPECT_EQ(r.focused, kTitleEdit);
  EXPECT_EQ(recorder()->captureConfig.playerTitle, before.playerTitle);
  EXPECT_EQ(recorder()->captureConfig.rowStep, before.rowStep);
  // Raw bytes are compared, so a change to some other key would show as well.
  EXPECT_EQ(ReadFileBytes(SettingsFilePath()), fileBefore);
}

TEST_F(SettingsRefusalTest, TitleWithASeparatorIsRefusedAndNothingChanges) {
  const CaptureConfig before = recorder()->captureConfig;
  const Bytes fileBefore = ReadFileBytes(SettingsFilePath());
  // "(*^__^*) 1……" is a face many people type; in GBK it is the field separator.
  Refusal r = RefuseTitle(L"(*^__^*) 1……");
  // rfind from position 0 tests for a prefix; the rest of the message quotes the separator that
  // was found.
  EXPECT_EQ(r.message.rfind(L"窗口标题不能包含", 0), 0u) << std::string(r.message.begin(), r.message.end());
  EXPECT_NE(r.message.find(L"(*^__^*) 1……"), std::wstring::npos);
  ExpectTitleRefusedAndNothingChanged(r, before, fileBefore);
}

TEST_F(SettingsRefusalTest, TitleGbkCannotHoldIsRefusedAndNothingChanges) {
  const CaptureConfig before = recorder()->captureConfig;
  const Bytes fileBefore = ReadFileBytes(SettingsFilePath());
  // Hangul and the snowman have no GBK code, while the x alone would pass: part of a title is
  // enough to refuse it.
  Refusal r = RefuseTitle(L"한국어 ü ☃ x");
  EXPECT_EQ(r.message, L"窗口标题含有GBK编码无法保存的字符");
  ExpectTitleRefusedAndNothingChanged(r, before, fileBefore);
}

TEST_F(SettingsRefusalTest, TwoHotkeysOnTheSameKeyAreRefused) {
  const HotkeySettings before = recorder()->hotkeySettings;
  // The edit below leaves the start key alone, so it must already be F9 for the two to clash.
  ASSERT_EQ(before.startPause.key, VK_F9);
  const Bytes fileBefore = ReadFileBytes(SettingsFilePath());
  Refusal r = RefuseOk([](HWND w) {
    // Ctrl+F9 for both.
    SendMessageW(GetDlgItem(w, kStopKeyCombo), CB_SETCURSEL, 34, 0);
    SendMessageW(GetDlgItem(w, kStopCtrlCheck), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetDlgItem(w, kStartPauseCtrlCheck), BM_SETCHECK, BST_CHECKED, 0);
  });
  EXPECT_EQ(r.message, L"开始/暂停快捷键和停止快捷键不能相同");
  EXPECT_TRUE(r.stillOpen);
  EXPECT_EQ(r.focused, kStopKeyCombo);
  // Each hotkey had one part edited, and neither edit may reach the live settings.
  EXPECT_EQ(recorder()->hotkeySettings.stop.key, VK_F10);
  EXPECT_EQ(recorder()->hotkeySettings.startPause.modifiers, 0);
  EXPECT_EQ(ReadFileBytes(SettingsFilePath()), fileBefore);
}

}  // namespace
}  // namespace korv
