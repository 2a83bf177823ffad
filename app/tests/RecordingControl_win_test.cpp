// The recording run driven through the real main window in-process: the save
// dialog filled in as a user would, commands sent as the menu sends them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "app/Startup_win.h"
#include "app/tests/RecorderEnvironment_win.h"
#include "app/tests/RecorderDriver_win.h"
#include "app/tests/RecorderWindowTest_win.h"
#include "base/Gbk.h"
#include "capture/CaptureEngine_win.h"
#include "capture/FramePipeline.h"
#include "codec/DecodedPicture.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Menu_win.h"
#include "format/FrameRecordReader.h"
#include "format/FrameRecordWriter.h"
#include "player/PlayerImage.h"
#include "format/CompressedBlock.h"
#include "format/FormatDuration.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindow_win.h"
#include "testing/Concat.h"
#include "testing/FileDialogs_win.h"
#include "testing/MessagePump_win.h"
#include "testing/RunSoon_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"
#include "testing/UserInput_win.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using test::CancelFileDialog;
using test::Cat;
using test::FillFileDialog;
using test::FindMessageBox;
using test::FindThreadWindow;
using test::MessageBoxText;
using test::PumpFor;
using test::PumpUntil;
using test::RunSoon;
using test::TextOf;

// Sends menu commands to the real recorder window, answers the modal dialogs they raise, and reads
// the written recording back to check it. A command that opens a dialog does not return until that
// dialog closes, so a test hands its answer to RunSoon before it sends the command. Between
// commands the tests pump messages, which is what lets the record and blink timers fire. The
// environment registered here, during static initialisation, brings the framework up before the
// first test; gtest owns it and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::RecorderEnvironment);


class RecordingControlTest : public test::RecorderWindowTest {
 protected:
  // The base class keeps this pointer, not a copy, and builds the path from it in SetUp, so the
  // prefix must live as long as the fixture, as a literal does.
  RecordingControlTest() : RecorderWindowTest(L"korv_rec_") {}

  // Starts a run through the save dialog, filled in with `path`.
  void Start() {
    // Queued before the command, because RunCommand stays inside the save dialog's own message
    // loop until the dialog is gone. A false result from the callback means the dialog is not up
    // yet, and it is tried again.
    RunSoon([this] { return FillFileDialog(L"保存录像文件", path); });
    recorder()->RunCommand(kCmdToggleRecording);
  }
  // Meant for after the stop, when the file is complete. It reads the whole file into memory and
  // parses it from there.
  LoadedRecording Load() {
    std::ifstream in(fs::path(path), std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadResult r = LoadRecording(bytes.data(), bytes.size());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failed load the caller still gets whatever was parsed.
    EXPECT_EQ(r.error, LoadError::None);
    return r.recording;
  }
  // The start, pause and continue captions all belong to the one toggle command, so this text
  // tells which state the menu shows.
  std::wstring RecordText() { return MenuItemText(window->menuBar(), kCmdToggleRecording); }
};

// The frames that carry changes: records of no change hold the time of ticks that were left out.
std::vector<Bytes> FramesWithChanges(const LoadedRecording& rec) {
  std::vector<Bytes> frames;
  // A record counts as a change when it parses to at least one region. The kept records are copied
  // in file order, so the index in the result is the order of the changes.
  for (const Bytes& f : rec.frames)
    if (!ParseFrameRecord(f.data(), f.size()).regions.empty()) frames.push_back(f);
  return frames;
}

// No messages are pumped between start and stop, so the record timer gets no chance to deliver a
// tick. The file must still load, with a key frame but no frames after it.
TEST_F(RecordingControlTest, StartThenStopAtOnceGivesAValidEmptyRecording) {
  Start();
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  EXPECT_FALSE(IsWindowVisible(window->hwnd()));
  recorder()->RunCommand(kCmdStopRecording);
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Idle);
  EXPECT_TRUE(IsWindowVisible(window->hwnd()));

  RecordingCheck check = CheckRecordingFile(path);
  // The player and the compressed payload are the two pieces, split by the container separator.
  // The payload holds six fields; OpenRecordingReportsThePieceCount shows one with five being
  // refused.
  EXPECT_EQ(check.containerPieces, 2u);
  EXPECT_EQ(check.payloadPieces, 6u);
  LoadedRecording rec = Load();
  EXPECT_TRUE(rec.frames.empty());
  EXPECT_EQ(rec.intervalMs, 100);
  EXPECT_EQ(rec.title, Utf8ToGbk("正在播放"));
  EXPECT_EQ(rec.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(rec.height, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GE(rec.durationMs, 0);
  EXPECT_LT(rec.durationMs, 1000);
  EXPECT_GT(rec.keyFrame.size(), 21u);
  // The file starts with the exact player image.
  auto image = PlayerImage();
  std::ifstream in(fs::path(path), std::ios::binary);
  Bytes head(image.size());
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // The head buffer has the size of the image and starts out zeroed, so a file shorter than the
  // player fails the comparison and is not read past its end.
  EXPECT_TRUE(std::equal(image.begin(), image.end(), head.begin()));
}

// Walks one window through idle, recording, paused, recording and idle again, and checks menu,
// toolbar, tray and timers after each step.
TEST_F(RecordingControlTest, MenusToolbarAndTrayFollowEachTransition) {
  HMENU bar = window->menuBar();
  Toolbar& tb = window->toolbar();
  // Stop and the three presets are opposites: stop works only during a run, the presets only
  // outside one. A paused run still counts as a run, so the check after the pause passes true as
  // well.
  auto expectRunCommands = [&](bool run) {
    EXPECT_EQ(tb.IsEnabled(kItemStop), run);
    EXPECT_EQ(IsMenuItemEnabled(bar, kCmdStopRecording), run);
    for (int id : {kCmdPresetLow, kCmdPresetNormal, kCmdPresetHigh}) EXPECT_EQ(IsMenuItemEnabled(bar, id), !run);
  };
  // The caption of a window that has not recorded yet ends in a different character from the one
  // set after a stop, so the two idle checks in this test compare with different strings.
  EXPECT_EQ(RecordText(), L"&F.开始录象");
  expectRunCommands(false);

  Start();
  EXPECT_EQ(RecordText(), L"&F.暂停");
  EXPECT_EQ(tb.Caption(kItemRecord), L"暂停");
  expectRunCommands(true);
  // 100 is the interval from the quick recording settings, so this also shows that the window
  // loaded them.
  EXPECT_EQ(window->recordTimer.period(), 100u);
  EXPECT_EQ(window->blinkTimer.period(), 700u);

  recorder()->RunCommand(kCmdToggleRecording);
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Paused);
  EXPECT_EQ(RecordText(), L"&F.继续");
  EXPECT_EQ(tb.Caption(kItemRecord), L"继续");
  EXPECT_EQ(window->tray().tooltip(), L"暂停中");
  EXPECT_EQ(window->tray().icon(), window->trayImage(TrayImage::Paused));
  // A period of 0 means the timer is not running: a paused run neither takes frames nor blinks.
  EXPECT_EQ(window->recordTimer.period(), 0u);
  EXPECT_EQ(window->blinkTimer.period(), 0u);
  expectRunCommands(true);

  recorder()->RunCommand(kCmdToggleRecording);
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  EXPECT_EQ(RecordText(), L"&F.暂停");
  EXPECT_EQ(tb.Caption(kItemRecord), L"暂停");
  // The paused icon stays until the first blink.
  EXPECT_EQ(window->tray().tooltip(), L"暂停中");
  // Longer than the 700 ms blink period, so at least one blink comes and replaces the paused
  // tooltip.
  PumpFor(800);
  EXPECT_EQ(window->tray().tooltip(), L"正在录像");

  recorder()->RunCommand(kCmdStopRecording);
  EXPECT_EQ(RecordText(), L"&F.开始录像");
  EXPECT_EQ(tb.Caption(kItemRecord), L"开始录像");
  EXPECT_EQ(window->tray().tooltip(), L"KorvaneV1.2");
  EXPECT_EQ(window->tray().icon(), window->trayImage(TrayImage::Normal));
  expectRunCommands(false);
  // A second stop, as a hotkey plus a menu click would give, does nothing.
  recorder()->RunCommand(kCmdStopRecording);
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Idle);
}

TEST_F(RecordingControlTest, PausedTimeIsLeftOutAndEveryTickWritesAnEntry) {
  Start();
  // The run is 700 ms recorded, 600 ms paused and 500 ms recorded. That makes 1200 ms, inside the
  // limits below; with the pause counted it would be 1800 ms and fail the upper one.
  PumpFor(700);
  recorder()->RunCommand(kCmdToggleRecording);  // pause
  PumpFor(600);
  recorder()->RunCommand(kCmdToggleRecording);  // resume
  PumpFor(500);
  recorder()->RunCommand(kCmdStopRecording);
  LoadedRecording rec = Load();
  // Timer tolerance: ticks and uptime on a loaded machine.
  EXPECT_GE(rec.durationMs, 1100);
  EXPECT_LE(rec.durationMs, 1600);
  // About one entry per 100 ms recorded, none while paused.
  EXPECT_GE(rec.frames.size(), 5u);
  EXPECT_LE(rec.frames.size(), 14u);
}

TEST_F(RecordingControlTest, TheFirstTickPutsItsFrameInTheFileAtOnce) {
  Start();
  // Nothing has been pumped since the start, so the stream must still be empty. Without this
  // check, bytes from an earlier timer tick could make the test pass for the wrong reason.
  ASSERT_EQ(recorder()->session().streamBytes(), 0u) << "no tick may have run yet";
  // Called directly and not through the timer, so exactly one tick lies between the two looks at
  // the stream size.
  recorder()->RecordTick();
  // The later frames follow a tick after they are taken.
  EXPECT_GT(recorder()->session().streamBytes(), 0u);
  recorder()->RunCommand(kCmdStopRecording);
  EXPECT_GE(Load().frames.size(), 1u);
}

TEST_F(RecordingControlTest, SecondRunCountsOnlyItsOwnTime) {
  Start();
  PumpFor(800);
  recorder()->RunCommand(kCmdStopRecording);
  LoadedRecording first = Load();
  fs::remove(path);  // no replace question from the dialog
  Start();
  PumpFor(200);
  recorder()->RunCommand(kCmdStopRecording);
  LoadedRecording second = Load();
  EXPECT_GE(first.durationMs, 700);
  // The second run pumps for 200 ms. If the 800 ms of the first were carried over, the result
  // would be about 1000 and miss this limit.
  EXPECT_LT(second.durationMs, 600);
  EXPECT_EQ(RecordText(), L"&F.开始录像");
}

TEST_F(RecordingControlTest, StartSwitchesTheLiveViewOffAlsoWhenCancelled) {
  recorder()->ToggleLiveView();
  ASSERT_TRUE(IsMenuItemChecked(window->menuBar(), kCmdLiveView));
  // Cancelling leaves the recorder idle, yet the live view must be off afterwards: it is switched
  // off before the outcome of the dialog matters.
  RunSoon([] { return CancelFileDialog(L"保存录像文件"); });
  recorder()->RunCommand(kCmdToggleRecording);
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Idle);
  EXPECT_FALSE(IsMenuItemChecked(window->menuBar(), kCmdLiveView));
  EXPECT_EQ(window->liveViewTimer.period(), 0u);

  // The cancelled start left the live view off, so this toggle turns it on again and the second
  // start has something to switch off.
  recorder()->ToggleLiveView();
  Start();
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  EXPECT_FALSE(IsMenuItemChecked(window->menuBar(), kCmdLiveView));
  EXPECT_EQ(window->liveViewTimer.period(), 0u);
}

TEST_F(RecordingControlTest, ExitWhilePausedAsksAndYesWritesTheFile) {
  Start();
  PumpFor(300);
  // Pauses the run. Exit has to ask in this state too, not just while frames are being taken.
  recorder()->RunCommand(kCmdToggleRecording);
  std::wstring question;
  RunSoon([&] {
    HWND box = FindMessageBox(L"询问");
    if (!box) return false;
    question = MessageBoxText(box);
    // Posted and not sent, so the callback returns before the message box starts to close. A
    // WM_COMMAND with the button's id has the effect of a click on it.
    PostMessageW(box, WM_COMMAND, IDYES, 0);
    return true;
  });
  recorder()->ExitProgram();
  EXPECT_EQ(question, L"您正在录像，确定要退出吗？");
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Idle);
  EXPECT_TRUE(CheckRecordingFile(path).Valid());
  // The test's window object still exists here; only its Win32 window has been destroyed. TearDown
  // finds the state idle and does not stop a second time.
  EXPECT_FALSE(IsWindow(window->hwnd()));
}

// The run is still going when the test ends. TearDown stops it, and the finished prompt does not
// block there because OpenWindow has switched it off.
TEST_F(RecordingControlTest, ExitWhileRecordingNoKeepsRecording) {
  Start();
  RunSoon([&] {
    HWND box = FindMessageBox(L"询问");
    if (!box) return false;
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    return true;
  });
  recorder()->ExitProgram();
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  EXPECT_TRUE(IsWindow(window->hwnd()));
}

TEST_F(RecordingControlTest, PathThatCannotBeWrittenIsReportedAndNoRunStarts) {
  // Held open without sharing, so the recorder cannot open it for writing.
  HANDLE hold = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  // Becomes 1 once the dialog has been filled in, so later calls of the callback do not fill it
  // again and only look for the boxes that follow.
  int step = 0;
  std::wstring error;
  RunSoon(
      [&] {
        if (step == 0 && FillFileDialog(L"保存录像文件", path)) step = 1;
        if (step >= 1) {
          if (HWND box = FindMessageBox(L"信息：")) {
            error = MessageBoxText(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
          }
          // The dialog asks before it replaces an existing file.
          if (HWND confirm = FindThreadWindow(L"保存录像文件", L"#32770"); confirm && GetDlgItem(confirm, IDYES))
            PostMessageW(confirm, WM_COMMAND, IDYES, 0);
        }
        return false;
      },
      400);
  recorder()->RunCommand(kCmdToggleRecording);
  // The handle must stay open until the command has returned, or the recorder could open the file
  // after all. It must be closed before TearDown, which removes the file.
  CloseHandle(hold);
  EXPECT_NE(error.find(path), std::wstring::npos) << std::string(error.begin(), error.end());
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Idle);
  // A failed start must leave nothing behind: no output file object, stop disabled, and the
  // caption of a recorder that has not run.
  EXPECT_EQ(recorder()->session().outputFile(), nullptr);
  EXPECT_FALSE(window->toolbar().IsEnabled(kItemStop));
  EXPECT_EQ(RecordText(), L"&F.开始录象");
}

TEST_F(RecordingControlTest, FinishedPromptShowsDurationAndSizeAndStoresItsChoice) {
  // The fixture switches the prompt off for each window it opens, so a test about the prompt has
  // to switch it on first.
  recorder()->session().SetSkipFinishedPrompt(false);
  Start();
  PumpFor(300);
  std::wstring summary, title;
  RunSoon([&] {
    HWND prompt = FindThreadWindow(L"系统提示");
    if (!prompt) return false;
    title = TextOf(prompt);
    // Control 2 holds the summary text and control 3 is the check box for not showing the prompt
    // again.
    summary = TextOf(GetDlgItem(prompt, 2));
    SendMessageW(GetDlgItem(prompt, 3), BM_SETCHECK, BST_CHECKED, 0);
    PostMessageW(prompt, WM_CLOSE, 0, 0);  // the close box, not a button
    return true;
  });
  recorder()->RunCommand(kCmdStopRecording);
  ASSERT_FALSE(summary.empty());
  // The session keeps the elapsed time of the finished run after the stop, so the expected text is
  // built from the same value the prompt showed.
  std::string duration = FormatDuration(recorder()->session().elapsedMs());
  std::wstring expected = L"录制完毕；用时：" + std::wstring(duration.begin(), duration.end()) + L"；大小：" +
                          std::to_wstring(fs::file_size(path));
  EXPECT_EQ(summary, expected);
  // The choice has to arrive in two places: in the session for the next stop, and in the settings
  // file for the next start of the program.
  EXPECT_TRUE(recorder()->session().skipFinishedPrompt());
  IniText ini = ReadSettingsText(SettingsFilePath());
  // The settings file holds GBK text, so the expected value is converted before the comparison.
  EXPECT_EQ(ini.Find(SettingsSection(), SettingsKeyName(SettingsKey::SkipPrompt)).value_or(""), Utf8ToGbk("真"));
}

// The "效果" tab's prompt box through the settings window as a user
// clicks it: what it showed when the window opened.
bool SetPromptBoxInSettings(bool on) {
  bool shown = false;
  RunSoon([&] {
    HWND settings = FindThreadWindow(L"设置", L"KorvSettingsWindow");
    // Both the window and the check box must exist before anything is read; until then the
    // callback reports false and is tried again.
    if (!settings || !GetDlgItem(settings, kFinishedPromptCheck)) return false;
    HWND box = GetDlgItem(settings, kFinishedPromptCheck);
    shown = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // BM_CLICK toggles the box and notifies its parent as a mouse click does, so it is sent only
    // when the shown state differs from the wanted one.
    if (shown != on) SendMessageW(box, BM_CLICK, 0, 0);
    PostMessageW(settings, WM_COMMAND, IDOK, 0);
    return true;
  });
  // Returns after the settings window has closed, so the captured result is filled in by then and
  // the stored value can be read at once.
  recorder()->RunCommand(kCmdSettings);
  return shown;
}

TEST_F(RecordingControlTest, FinishedPromptTurnsOffAndBackOnThroughTheEffectsTab) {
  recorder()->session().SetSkipFinishedPrompt(false);
  auto promptValue = [] {
    IniText ini = ReadSettingsText(SettingsFilePath());
    // A missing key reads as a question mark, which matches neither the stored yes nor the stored
    // no, so it cannot pass for either.
    return GbkToUtf8(ini.Find(SettingsSection(), SettingsKeyName(SettingsKey::SkipPrompt)).value_or("?"));
  };
  // Records and stops; whether the finished prompt came, with its play button.
  auto recordAndStop = [this] {
    // The save dialog would ask before replacing the last run's file.
    std::error_code ec;
    fs::remove(path, ec);
    Start();
    PumpFor(300);
    bool prompted = false;
    RunSoon(
        [&] {
          HWND prompt = FindThreadWindow(L"系统提示");
          if (!prompt) return false;
          // The play button is looked for as a child window with that caption; a prompt without it
          // counts as no prompt.
          prompted = FindWindowExW(prompt, nullptr, nullptr, L"播放") != nullptr;
          PostMessageW(prompt, WM_CLOSE, 0, 0);
          return true;
        },
        20);
    // The prompt is modal: it has come and gone when the stop returns.
    recorder()->RunCommand(kCmdStopRecording);
    return prompted;
  };

  // The box says whether the prompt is shown, the setting whether it is skipped, so they are
  // opposites: clearing the box stores yes. The call returns the old state of the box, here still
  // checked.
  EXPECT_TRUE(SetPromptBoxInSettings(false));
  EXPECT_TRUE(recorder()->session().skipFinishedPrompt());
  EXPECT_EQ(promptValue(), "真");
  EXPECT_FALSE(recordAndStop());

  EXPECT_FALSE(SetPromptBoxInSettings(true));
  EXPECT_FALSE(recorder()->session().skipFinishedPrompt());
  EXPECT_EQ(promptValue(), "假");
  EXPECT_TRUE(recordAndStop());
}

// The settings reach the engine: with clicks shown, a 20 ms press during a
// run leaves its mark in the frames that follow; the screen is still, so
// without the mark those frames would send nothing there.
TEST_F(RecordingControlTest, ClicksShownInTheSettingsMarkTheRecording) {
  recorder()->session().SetSkipFinishedPrompt(true);
  recorder()->captureConfig.showClicks = 1;
  // Changing captureConfig alone does not reach the engine; this call hands the new values over.
  recorder()->ApplyCaptureConfig();
  // A still window of this process under the press: Wine keeps the button
  // state GetAsyncKeyState reads only for input a window of its own takes.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KorvClickTarget";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassW(&wc);
  // The window covers 500 to 700 across and 300 to 500 down, so the press at 600, 400 lands in its
  // middle. It is topmost so that no other window takes the press.
  HWND target = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 500,
                                300, 200, 200, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(target);
  constexpr int kX = 600, kY = 400;
  const test::MousePress press = test::MousePressAt(kX, kY);
  // The pointer is moved before the run starts and given time to settle, so the move itself leaves
  // no changed region in the recording.
  test::Send(press.move);
  PumpFor(200);
  Start();
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  PumpFor(500);
  test::Send(press.down);
  // Sleeps without pumping, so no timer tick is handled while the button is down. The press lies
  // wholly between two ticks and must still be noticed.
  Sleep(20);
  test::Send(press.up);
  // Eight intervals of 100 ms plus 500 ms give 1300 ms, room for the frames that carry the mark.
  PumpFor(static_cast<DWORD>(recorder()->captureConfig.intervalMs) * 8 + 500);
  recorder()->RunCommand(kCmdStopRecording);
  DestroyWindow(target);
  recorder()->captureConfig.showClicks = 0;
  recorder()->ApplyCaptureConfig();

  int marked = 0;
  // The loop's reference to the frames member keeps the whole temporary recording alive until the
  // loop ends.
  for (const Bytes& frame : Load().frames) {
    const ParsedRecord parsed = ParseFrameRecord(frame.data(), frame.size());
    bool atThePress = false;
    // A region counts when its top left corner lies far enough up and left of the press to take in
    // the ring, but no more than 48 pixels away: x from 552 and y from 352. A region that starts
    // at the screen's corner does not count.
    for (const RecordRegion& r : parsed.regions)
      atThePress = atThePress || (r.x <= kX - kClickRingRadius && r.x >= kX - 48 && r.y <= kY - kClickRingRadius &&
                                  r.y >= kY - 48);
    // Adds 0 or 1, so a frame counts once however many of its regions match.
    marked += atThePress;
  }
  EXPECT_GE(marked, kClickFrames);
}

// Uses no fixture, because RecorderWindowTest writes a settings file before it opens the window
// and this test needs that file to be absent.
TEST(RecorderFirstStart, WritesThePackedNormalPresetBeforeLoadingIt) {
  fs::remove(SettingsFilePath());
  // The values in memory are cleared too, so the checks at the end can only pass if the window
  // loaded them from the new file.
  recorder()->captureConfig = {};
  recorder()->hotkeySettings = {};
  recorder()->session().SetSkipFinishedPrompt(false);
  {
    MainWindow window(*recorder());
    ASSERT_TRUE(window.Open());
    PumpUntil([] { return true; });
  }
  PumpUntil([] { return true; });
  std::ifstream in(SettingsFilePath(), std::ios::binary);
  Bytes packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(packed.size(), 8u);
  // The file is stored as a compressed block, not as plain text; ReadSettingsText below gives the
  // text inside it.
  EXPECT_EQ(LoadU32(packed.data(), packed.size(), 0), kCompressedBlockMagic);

  IniText ini = ReadSettingsText(SettingsFilePath());
  auto value = [&](SettingsKey k) { return GbkToUtf8(ini.Find(SettingsSection(), SettingsKeyName(k)).value_or("?")); };
  // The two key values are virtual key codes in decimal: 120 is F9 and 121 is F10.
  const std::pair<SettingsKey, const char*> expected[] = {
      {SettingsKey::BitDepth, "16"},       {SettingsKey::RowStep, "20"},        {SettingsKey::Quality, "30"},
      {SettingsKey::ImageFormat, "2"},     {SettingsKey::Accelerate, "真"},     {SettingsKey::PlayerTitle, "正在播放"},
      {SettingsKey::IntervalMs, "100"},    {SettingsKey::CaptureLayered, "真"}, {SettingsKey::StartPauseKey, "120"},
      {SettingsKey::StartPauseMods, "0"},  {SettingsKey::StopKey, "121"},       {SettingsKey::StopMods, "0"},
  };
  for (const auto& [key, text] : expected) EXPECT_EQ(value(key), text) << static_cast<int>(key);
  // The preset leaves this key out altogether, which is different from storing a no.
  EXPECT_FALSE(ini.Find(SettingsSection(), SettingsKeyName(SettingsKey::SkipPrompt)).has_value());
  EXPECT_EQ(recorder()->captureConfig.bitDepth, 16);
  EXPECT_EQ(recorder()->captureConfig.imageFormat, 2);
  EXPECT_EQ(recorder()->hotkeySettings.startPause.key, 120);
  EXPECT_EQ(recorder()->hotkeySettings.stop.key, 121);
}

struct OpenCase {
  const char* name;
  // Builds the file contents when the loop reaches the case.
  std::function<Bytes()> make;
  const wchar_t* caption;
};

TEST_F(RecordingControlTest, OpenRecordingReportsThePieceCount) {
  // Each field is followed by a separator, the last one too. Five fields thus end in a separator
  // and are reported as 5, so the empty rest after it is not counted.
  auto withPayload = [](int fields) {
    Bytes payload;
    for (int i = 0; i < fields; ++i) {
      payload.push_back('x');
      std::string_view sep = FieldSeparator();
      payload.insert(payload.end(), sep.begin(), sep.end());
    }
    Bytes block = Compress(payload);
    Bytes file = Cat({"MZ player", ContainerSeparator()});
    file.insert(file.end(), block.begin(), block.end());
    return file;
  };
  // The number in the caption is the count of pieces found: 1 without a separator, 3 with two of
  // them. A separator at the end adds no piece, so that case gives 1 as well. Empty input and a
  // second piece that is no block both give 0.
  const OpenCase cases[] = {
      {"empty", [] { return Bytes(); }, L"错误代码:0"},
      {"no separator", [] { return Cat({"MZ just a program"}); }, L"错误代码:1"},
      {"separator at the end", [] { return Cat({"MZ", ContainerSeparator()}); }, L"错误代码:1"},
      {"three pieces", [] { return Cat({"MZ", ContainerSeparator(), "a", ContainerSeparator(), "b"}); },
       L"错误代码:3"},
      {"not a block", [] { return Cat({"MZ", ContainerSeparator(), "garbage that is no block"}); }, L"错误代码:0"},
      {"five fields", [&] { return withPayload(5); }, L"错误代码:5"},
  };
  for (const OpenCase& c : cases) {
    Bytes bytes = c.make();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the dialog opens it. Each case overwrites the file of the one before.
    std::ofstream(fs::path(path), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    std::wstring caption, text;
    int step = 0;
    RunSoon([&] {
      if (step == 0 && FillFileDialog(L"打开录像文件", path)) step = 1;
      if (step == 1) {
        // Looks for each caption in the table and not just the expected one, so a wrong code is
        // closed and reported as a mismatch and does not leave the box waiting.
        for (const wchar_t* cap : {L"错误代码:0", L"错误代码:1", L"错误代码:3", L"错误代码:5"}) {
          if (HWND box = FindMessageBox(cap)) {
            caption = cap;
            text = MessageBoxText(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
          }
        }
      }
      return false;
    });
    recorder()->RunCommand(kCmdOpenRecording);
    EXPECT_EQ(caption, c.caption) << c.name;
    EXPECT_EQ(text, L"不是有效的播放文件") << c.name;
  }
}

TEST_F(RecordingControlTest, OpenRecordingStartsAValidFile) {
  RecordingTrailer trailer;
  trailer.intervalMs = 100;
  trailer.playerTitle = Utf8ToGbk("打开测试");
  // The size is stored as text, width and height joined by the frame separator: 64 by 48 here.
  trailer.screenSizeText = std::string("64") + std::string(FrameSeparator()) + "48";
  trailer.elapsedMs = 0;
  Bytes key(std::begin(kFrameMarker), std::end(kFrameMarker));
  trailer.keyFrame = key;
  { std::ofstream(fs::path(path), std::ios::binary); }
  ASSERT_TRUE(BuildRecordingFile(path, PlayerImageBytes(), trailer));
  RunSoon([&] { return FillFileDialog(L"打开录像文件", path); });
  recorder()->RunCommand(kCmdOpenRecording);
  HWND player = nullptr;
  PumpUntil(
      [&] {
        // The player's window title is the title from the trailer followed by the program name. A
        // title of its own keeps this search from finding another test's player.
        player = FindWindowW(nullptr, L"打开测试 - KorvaneV1.2");
        return player != nullptr;
      },
      3000);
  ASSERT_NE(player, nullptr) << "the recording did not start";
  DWORD pid = 0;
  GetWindowThreadProcessId(player, &pid);
  // The recording has to run as a process of its own, not inside the recorder.
  EXPECT_NE(pid, GetCurrentProcessId());
  // Opened before the close message is posted, so the handle still names the right process after
  // it has ended.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  PostMessageW(player, WM_CLOSE, 0, 0);
  if (process) {
    // TearDown deletes the file, and Windows does not delete a program that is still running, so
    // the player's end is awaited here.
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    CloseHandle(process);
  }
}

// A file no 32-bit process could hold: the player with 2.25 GiB after it (a
// hole in a sparse file, so the disk stays empty), then the separator and a
// small payload. The check goes through it in pieces and starts it.
TEST_F(RecordingControlTest, OpenRecordingStartsAFileLargerThanMemory) {
  RecordingTrailer trailer;
  trailer.intervalMs = 100;
  trailer.playerTitle = Utf8ToGbk("大文件测试");
  trailer.screenSizeText = std::string("64") + std::string(FrameSeparator()) + "48";
  trailer.keyFrame = Bytes(std::begin(kFrameMarker), std::end(kFrameMarker));
  { std::ofstream(fs::path(path), std::ios::binary); }
  ASSERT_TRUE(BuildRecordingFile(path, PlayerImageBytes(), trailer));
  Bytes small;
  {
    std::ifstream in(fs::path(path), std::ios::binary);
    small.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const Bytes sep = ToBytes(ContainerSeparator());
  // The first separator marks the end of the player. The hole goes in just before it, so the
  // separator and payload stay together at the end of the file.
  const auto at = std::search(small.begin(), small.end(), sep.begin(), sep.end());
  ASSERT_NE(at, small.end());
  // Empties the file just built; its contents live on in the small buffer and are written back in
  // two parts.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  const DWORD head = static_cast<DWORD>(at - small.begin());
  WriteFile(f, small.data(), head, &written, nullptr);
  LARGE_INTEGER hole{};
  // 9 times 2 to the 28th is 2,415,919,104 bytes, which is 2.25 GiB.
  hole.QuadPart = 9LL << 28;
  // Moves the write position past the end without writing; the next write extends the file up to
  // there, and the gap reads as zeros.
  SetFilePointerEx(f, hole, nullptr, FILE_CURRENT);
  WriteFile(f, small.data() + head, static_cast<DWORD>(small.size() - head), &written, nullptr);
  CloseHandle(f);
  ASSERT_GT(fs::file_size(fs::path(path)), 9ull << 28);

  std::wstring refused;
  int step = 0;
  // Goes on reporting false after the dialog is filled, so that it can still catch an error box.
  // No box is expected, and the text then stays empty.
  RunSoon([&] {
    if (step == 0 && FillFileDialog(L"打开录像文件", path)) step = 1;
    if (HWND box = FindMessageBox(L"错误代码:0")) {
      refused = MessageBoxText(box);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return true;
    }
    return false;
  });
  recorder()->RunCommand(kCmdOpenRecording);
  RunSoon([] { return true; });  // the watch for a refusal ends with the command
  EXPECT_EQ(refused, L"");
  HWND player = nullptr;
  PumpUntil([&] { return (player = FindWindowW(nullptr, L"大文件测试 - KorvaneV1.2")) != nullptr; }, 6000);
  ASSERT_NE(player, nullptr) << "the recording did not start";
  DWORD pid = 0;
  GetWindowThreadProcessId(player, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  PostMessageW(player, WM_CLOSE, 0, 0);
  if (process) {
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    CloseHandle(process);
  }
}

// Ticks that outlast the interval, with encoders slower still: no tick runs
// inside another, every queued frame reaches the file once and in capture
// order, and the frames in flight stay within the bound.
TEST_F(RecordingControlTest, SlowTicksNeitherNestNorReorderNorPileUp) {
  RecordTickCounters counters;
  RecorderOptions recorderOptions;
  recorderOptions.session.counters = &counters;
  // The counters are an option given when the recorder is made, so setting them takes a new
  // recorder and a new window.
  RemakeRecorder(recorderOptions);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ICONINFO icon{};
  ASSERT_TRUE(GetIconInfo(arrow, &icon));
  // GetIconInfo hands out copies of the bitmaps that the caller must delete. A monochrome cursor
  // has no colour bitmap, hence the test on the next line.
  DeleteObject(icon.hbmMask);
  if (icon.hbmColor) DeleteObject(icon.hbmColor);
  // Every delta frame draws the cursor 16 pixels further right, so the last
  // region of frame k, the new cursor, lies at x = 16 + 16 k.
  int captured = 0;
  ScreenCursor cursor{arrow, POINT{0, 0}};
  CaptureEngine::Options options;
  options.cursor = [&] { return cursor; };
  options.onDeltaFrame = [&] {
    // A cursor's position is that of its hotspot, and the picture is drawn up and left of it by
    // the hotspot's offset. Adding the offset puts the picture's left edge at exactly 16 for frame
    // 0, 32 for frame 1 and so on.
    cursor.position = POINT{16 + 16 * captured + static_cast<LONG>(icon.xHotspot),
                            300 + static_cast<LONG>(icon.yHotspot)};
    ++captured;
    // Longer than the 100 ms interval, so the next tick is due before this one has finished.
    Sleep(150);
  };
  const RegionEncoders real = LibraryEncoders();
  // Atomic, because encoders may run on several threads at once.
  std::atomic<int> calls{0};
  // Some regions take much longer than others, so frames finish out of order.
  options.encoders.png = [&](const PixelView& v, Bytes& out) {
    // Calls 0, 3, 6 and so on take 500 ms, the others 40 ms, so a later frame can be ready long
    // before an earlier one.
    Sleep(calls++ % 3 == 0 ? 500 : 40);
    return real.png(v, out);
  };
  recorder()->captureEngine = CaptureEngine(std::move(options));
  // The engine's callbacks refer to local variables of this test. This object is declared after
  // them and so destroyed first, which swaps in a plain engine while they still exist, also when
  // an ASSERT leaves the test early.
  struct Restore {
    ~Restore() {
      recorder()->captureEngine = CaptureEngine();
    }
  } restore;
  // The quick settings choose format 3; format 2 is set so that frames go through the slowed png
  // encoder.
  recorder()->captureConfig.imageFormat = 2;

  Start();
  PumpFor(3000);
  recorder()->RunCommand(kCmdStopRecording);

  EXPECT_EQ(counters.maxDepth, 1);
  EXPECT_GT(counters.skippedTicks, 0u) << "the encoders never fell behind by the whole bound";
  EXPECT_LE(recorder()->captureEngine.metrics().peakInFlight, FramePipeline::kMaxInFlight);
  // The stop must have waited for the frames still being encoded; none may be left over.
  EXPECT_EQ(recorder()->captureEngine.framesInFlight(), 0u);
  LoadedRecording rec;
  // Skipped ticks leave records of no change in the file. They are taken out here so that the
  // index of a record matches the number of the captured frame.
  rec.frames = FramesWithChanges(Load());
  ASSERT_EQ(rec.frames.size(), static_cast<std::size_t>(captured));
  ASSERT_EQ(rec.frames.size(), counters.startCounts.size());
  ASSERT_GE(captured, 5);
  for (std::size_t k = 0; k < rec.frames.size(); ++k) {
    const Bytes& frame = rec.frames[k];
    const ParsedRecord parsed = ParseFrameRecord(frame.data(), frame.size());
    ASSERT_FALSE(parsed.regions.empty()) << k;
    // The new cursor is the last region of its frame, so frame 3, for example, must have x = 64. A
    // swapped, doubled or lost frame shows up as another number.
    EXPECT_EQ(parsed.regions.back().x, 16 + 16 * static_cast<int>(k)) << "frame " << k << " out of order";
    for (const RecordRegion& region : parsed.regions) {
      DecodedPicture picture;
      EXPECT_TRUE(DecodePicture(region.payload, region.payloadSize, picture)) << k;
    }
  }
}

// A tick that holds the GUI thread for 3 s, late timer messages after it and
// a stop between ticks: the file still holds one record per interval of the
// time it says was recorded, so that it plays in real time.
TEST_F(RecordingControlTest, AStalledTickIsKeptInTheFileAsRecordsOfNoChange) {
  int captured = 0;
  CaptureEngine::Options options;
  options.onDeltaFrame = [&] {
    // Just the fifth frame stalls; the count goes on past 5, so later ones run at normal speed.
    if (++captured == 5) Sleep(3000);
  };
  recorder()->captureEngine = CaptureEngine(std::move(options));
  struct Restore {
    ~Restore() { recorder()->captureEngine = CaptureEngine(); }
  } restore;

  Start();
  // The stall runs inside a pumped tick, so this call returns only after the 3 s are over.
  ASSERT_TRUE(PumpUntil([&] { return captured >= 5; }, 5000));
  // Not a multiple of the 100 ms interval, so that the stop falls between two ticks.
  PumpFor(1250);
  recorder()->RunCommand(kCmdStopRecording);
  const LoadedRecording rec = Load();
  const std::int64_t kept = static_cast<std::int64_t>(rec.frames.size()) * rec.intervalMs;
  EXPECT_GE(rec.durationMs, 4000) << "the stall is not in the recorded time";
  // With the fifth tick at about 500 ms, a 3000 ms stall and 1250 ms more, the run lasts some 4750
  // ms and needs 47 or 48 records. The allowed difference is one interval, for the part of a tick
  // left at the stop.
  EXPECT_LE(std::abs(kept - rec.durationMs), rec.intervalMs)
      << rec.frames.size() << " records of " << rec.intervalMs << " ms for " << rec.durationMs << " ms";
}

}  // namespace
}  // namespace korv
