// What keeps a recording from being lost, driven through the real main window
// in-process: the run companion, finishing an unfinished run at the next
// start, a disk that fills (a small tmpfs reached through Wine's Z: drive),
// the payload limit, and the stop's build with its progress window.
#include <windows.h>

#include <gtest/gtest.h>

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
#include "app/tests/RecorderDriver_win.h"
#include "app/tests/RecorderEnvironment_win.h"
#include "app/tests/RecorderWindowTest_win.h"
#include "testing/FileBytes.h"
#include "testing/FileDialogs_win.h"
#include "testing/MessagePump_win.h"
#include "testing/RunSoon_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"
#include "base/FileIo.h"
#include "base/Gbk.h"
#include "format/BitmapHeader.h"
#include "format/CompressedBlock.h"
#include "format/FrameRecordWriter.h"
#include "format/LiveRecording.h"
#include "format/RecordingFile.h"
#include "format/RunCompanion.h"
#include "format/Separators.h"
#include "format/Split.h"
#include "recording/FinishRecording_win.h"
#include "recording/RecordTickCounters.h"
#include "recording/RunFiles_win.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsRunStore.h"
#include "settings/SettingsStore.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using test::FillFileDialog;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test::FindThreadWindow;
using test::MessageBoxText;
using test::PumpFor;
using test::PumpUntil;
using test::RunSoon;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::RecorderEnvironment);
bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
// The recorder's settings file, as its run store reads and writes it.
SettingsRunStore Store() { return SettingsRunStore(SettingsFilePath(), PortableSettingsFiles()); }
std::wstring UnfinishedRunPath() { return Store().UnfinishedRunPath(); }
bool RememberUnfinishedRun(const std::wstring& path) { return Store().RememberUnfinishedRun(path); }

// Answers every message box of this thread from a thread timer, also inside
// nested loops, and keeps their texts.
class BoxWatcher {
 public:
  // A thread timer passes no user data to its callback, so the instance is reached through self().
  // The newest watcher gets the boxes from here on, and once it ends no watcher is active, not
  // even an older one.
  explicit BoxWatcher(int answer = IDOK) {
    self() = this;
    answer_ = answer;
    timer_ = SetTimer(nullptr, 0, 50, Tick);
  }
  // KillTimer does not remove a timer message already in the queue. The cleared pointer makes such
  // a late Tick do nothing.
  ~BoxWatcher() {
    KillTimer(nullptr, timer_);
    self() = nullptr;
  }
  std::vector<std::wstring> texts;
  // Joins the texts for failure messages, so an unexpected box can be read in the test log.
  std::wstring All() const {
    std::wstring all;
    for (const auto& t : texts) all += t + L" | ";
    return all;
  }

 private:
  static BoxWatcher*& self() {
    static BoxWatcher* w = nullptr;
    return w;
  }
  static BOOL CALLBACK Each(HWND h, LPARAM) {
    wchar_t cls[16] = {};
    GetClassNameW(h, cls, 15);
    const std::wstring caption = test::TextOf(h);
    // File dialogs share the class #32770. The two captions keep the watcher to the recorder's own
    // boxes and leave the save dialog to the test that fills it in.
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(h) && (caption == L"信息：" || caption == L"询问")) {
      self()->texts.push_back(MessageBoxText(h));
      // A watcher set to yes can still meet a box with a single OK button. It has no such control,
      // so IDOK is posted instead.
      PostMessageW(h, WM_COMMAND, GetDlgItem(h, self()->answer_) ? self()->answer_ : IDOK, 0);
      // The posted answer may not be handled before the next tick. A hidden box fails the
      // visibility test above, so its text is not stored twice.
      ShowWindow(h, SW_HIDE);
    }
    return TRUE;
  }
  // Modal boxes run their own message loop, which dispatches this timer too. That is how a box
  // gets answered while the code that opened it is still waiting.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (self()) EnumThreadWindows(GetCurrentThreadId(), Each, 0);
  }
  UINT_PTR timer_ = 0;
  int answer_ = IDOK;
};

// A top-most square that changes colour all the time, so that every tick
// writes a large frame (raw 8-bit regions).
class ChangingSquare {
 public:
  // The class stays registered for the rest of the process. For a later square the registration
  // fails, which does not matter, since the window is created from the class already there.
  ChangingSquare() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KorvChangingSquare";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 40, 40,
                            320, 320, nullptr, nullptr, wc.hInstance, nullptr);
    // With a change every 30 ms and a recorder tick every 100 ms, the square has new colours by
    // the next frame.
    SetTimer(hwnd_, 1, 30, nullptr);
  }
  ~ChangingSquare() { DestroyWindow(hwnd_); }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    static unsigned phase = 0;
    if (msg == WM_TIMER) {
      ++phase;
      // Nothing is drawn here; the paint message that follows does it. No erasing is needed
      // because the bands cover the whole window.
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      for (int band = 0; band < 8; ++band) {
        RECT r{0, band * 40, 320, band * 40 + 40};
        // The mask keeps each colour part within 0 to 255. Phase 1 and band 2 give red 67 + 62 =
        // 129, green 29 + 194 = 223 and blue 151, and the next phase changes all three.
        HBRUSH b = CreateSolidBrush(RGB((phase * 67 + band * 31) & 255, (phase * 29 + band * 97) & 255, (phase * 151) & 255));
        FillRect(dc, &r, b);
        DeleteObject(b);
      }
      EndPaint(h, &ps);
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  HWND hwnd_ = nullptr;
};

// Turns the Unix path of the small disk into one on drive Z:, so /a/b becomes Z:\a\b. Characters
// are widened one by one, which suits plain ASCII paths.
std::wstring SmallDisk() {
  std::wstring p = L"Z:";
  for (const char* c = KORV_SMALL_DISK; *c; ++c) p += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return p;
}
// The setup step leaves this file only on a tmpfs it mounted.
bool SmallDiskMounted() { return Exists(SmallDisk() + L"\\korv-tmpfs"); }

// Fills the disk of `path` to its last byte, then gives back about `room` bytes.
void FillDisk(const std::wstring& path, std::int64_t room) {
  // A failed ASSERT leaves only this helper, not the test that called it.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  std::vector<char> chunk(64 * 1024, 'f');
  DWORD put = 0;
  // Goes on until a write fails or comes back short. The short one has used up the last free
  // bytes.
  while (WriteFile(f, chunk.data(), static_cast<DWORD>(chunk.size()), &put, nullptr) && put == chunk.size()) {
  }
  LARGE_INTEGER size{};
  GetFileSizeEx(f, &size);
  // Works out the filler's new length: 1,000,000 bytes with a room of 20,000 are cut to 980,000. A
  // filler smaller than `room` is emptied altogether.
  size.QuadPart = size.QuadPart > room ? size.QuadPart - room : 0;
  SetFilePointerEx(f, size, nullptr, FILE_BEGIN);
  // Moving the pointer alone frees nothing; this call cuts the file there and hands the space
  // back.
  SetEndOfFile(f);
  CloseHandle(f);
}

// Whole frames only: the stream ends with a separator (or is empty).
void ExpectWholeFrames(const Bytes& stream, const char* what) {
  // If the last whole frame ends where the stream ends, no torn piece follows it.
  const WholeFrames whole = FindWholeFrames(stream.data(), stream.size());
  EXPECT_EQ(whole.end, stream.size()) << what;
  EXPECT_EQ(whole.records, whole.frames) << what;
}

// The frame stream of a run's file: a recording written as it goes holds it
// compressed, up to its last flush point.
Bytes FrameStreamAt(const std::wstring& path) {
  const Bytes bytes = ReadFileBytes(path);
  const SpanSource file(bytes.data(), bytes.size());
  return LooksLikeLiveRecording(file) ? LiveFrameStream(file) : bytes;
}

// Puts the same bytes through the validity check and the loader, then looks at the layout of each
// frame. Failures are noted with EXPECT, so the caller gets the recording either way.
LoadedRecording LoadValid(const std::wstring& path) {
  const Bytes bytes = ReadFileBytes(path);
  EXPECT_TRUE(CheckRecordingBytes(bytes.data(), bytes.size()).Valid());
  LoadResult r = LoadRecording(bytes.data(), bytes.size());
  EXPECT_EQ(r.error, LoadError::None);
  for (std::size_t i = 0; i < r.recording.frames.size(); ++i) {
    const Bytes& f = r.recording.frames[i];
    EXPECT_TRUE(IsLaidOutAsFrameRecord(f.data(), f.size())) << "frame " << i;
  }
  return r.recording;
}

class RecordingSafetyTest : public test::RecorderWindowTest {
 protected:
  RecordingSafetyTest() : RecorderWindowTest(L"korv_safe_") {}
  void TearDown() override {
    RecorderWindowTest::TearDown();
    for (const std::wstring& p : {CompanionOf(path), BuildTempOf(path), filler}) DeleteFileW(p.c_str());
    std::error_code ec;
    fs::remove(path, ec);
  }
  void Start() {
    RunSoon([this] { return FillFileDialog(L"保存录像文件", path); });
    recorder()->RunCommand(kCmdToggleRecording);
    ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  }
  bool UseSmallDisk() {
    if (!SmallDiskMounted()) return false;
    path = SmallDisk() + L"\\rec" + std::to_wstring(GetTickCount()) + L".exe";
    filler = SmallDisk() + L"\\filler";
    return true;
  }
  std::wstring filler;
};

TEST_F(RecordingSafetyTest, CompanionAndPathAreKeptWhileARunLastsAndGoWithItsStop) {
  Start();
  // Before the first tick: the companion is on the disk, the path remembered.
  const std::optional<RunCompanion> companion = ReadRunCompanion(path);
  ASSERT_TRUE(companion.has_value());
  EXPECT_EQ(companion->intervalMs, 100);
  EXPECT_EQ(companion->playerTitle, Utf8ToGbk("正在播放"));
  EXPECT_EQ(companion->screenSizeText, recorder()->session().screenSizeText());
  EXPECT_EQ(companion->keyFrame, recorder()->session().keyFrame());
  EXPECT_EQ(UnfinishedRunPath(), path);
  PumpFor(400);
  recorder()->RunCommand(kCmdStopRecording);
  EXPECT_TRUE(CheckRecordingFile(path).Valid());
  EXPECT_FALSE(Exists(CompanionOf(path)));
  EXPECT_EQ(UnfinishedRunPath(), L"");
}

// A run that was killed: its raw stream (with a torn last frame) and its
// companion, found by the next main window.
struct UnfinishedCase {
  const char* name;
  const wchar_t* suffix;  // of the file name; one without GBK bytes too
  int answer;
};

TEST_F(RecordingSafetyTest, TheNextStartOffersToFinishAnUnfinishedRun) {
  const UnfinishedCase cases[] = {
      {"yes", L"录像", IDYES},
      {"yes, a path without GBK", L"\uD55C\u00FE", IDYES},
      {"no", L"no", IDNO},
  };
  window.reset();
  PumpUntil([] { return true; });
  for (const UnfinishedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring raw = path + c.suffix + L".exe";
    Bytes record(std::begin(kFrameMarker), std::end(kFrameMarker));
    Bytes stream;
    for (int i = 0; i < 3; ++i) {
      stream.insert(stream.end(), record.begin(), record.end());
      stream.insert(stream.end(), FrameSeparator().begin(), FrameSeparator().end());
    }
    Bytes torn = stream;
    torn.insert(torn.end(), {0x10, 0, 0, 0, 0x20});
    WriteFileBytes(raw, torn);
    RunCompanion companion{100, Utf8ToGbk("正在播放"), std::string("64") + std::string(FrameSeparator()) + "48",
                           record};
    ASSERT_TRUE(WriteRunCompanion(raw, companion));
    WriteFileBytes(BuildTempOf(raw), ToBytes("left by a killed build"));
    ASSERT_TRUE(RememberUnfinishedRun(raw));
    // The next window loads the settings: no finished prompt after the build.
    Store().StoreSkipFinishedPrompt();

    BoxWatcher boxes(c.answer);
    {
      MainWindow again(*recorder());
      ASSERT_TRUE(again.Open());
      PumpUntil([&] { return !boxes.texts.empty() && !recorder()->session().buildRunning(); });
      PumpFor(200);
    }
    PumpUntil([] { return true; });
    ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
    EXPECT_EQ(boxes.texts[0], L"发现未完成的录像：" + raw + L"\r\n是否现在完成它？");
    EXPECT_FALSE(Exists(BuildTempOf(raw)));
    EXPECT_EQ(UnfinishedRunPath(), L"");
    if (c.answer == IDYES) {
      const LoadedRecording rec = LoadValid(raw);
      EXPECT_EQ(rec.frames.size(), 3u);
      EXPECT_EQ(rec.durationMs, 300);
      EXPECT_EQ(rec.width, 64);
      EXPECT_FALSE(Exists(CompanionOf(raw)));
    } else {
      EXPECT_EQ(ReadFileBytes(raw), torn);
      EXPECT_TRUE(Exists(CompanionOf(raw)));
      // Not asked again.
      BoxWatcher later;
      {
        MainWindow third(*recorder());
        ASSERT_TRUE(third.Open());
        PumpFor(500);
      }
      PumpUntil([] { return true; });
      EXPECT_TRUE(later.texts.empty()) << later.All();
    }
    for (const std::wstring& p : {raw, CompanionOf(raw)}) DeleteFileW(p.c_str());
  }
  window = std::make_unique<MainWindow>(*recorder());
  ASSERT_TRUE(window->Open());
}

// A companion is outside input: a title that would cut the payload apart, an
// interval outside the settings' range or a size no picture has never make a
// recording that does not verify, and no "finished" for one.
struct HostileCompanionCase {
  const char* name;
  std::int32_t intervalMs;
  std::string title;
  std::string size;
  bool finished;
  std::string titleKept;
  const wchar_t* reason;  // the line after the path when not finished
};

TEST_F(RecordingSafetyTest, TheNextStartChecksTheCompanionBeforeItFinishesTheRun) {
  // A key frame of one 64x48 bitmap region.
  Bytes picture = MakeRawFileHeader(64 * 48 * 3, 24);
  const Bytes info = MakeBitmapInfoHeader(24, 64, 48);
  picture.insert(picture.end(), info.begin(), info.end());
  picture.resize(picture.size() + 64 * 48 * 3, 0x40);
  FrameRecordWriter key;
  key.Start(1);
  key.Append(0, 0, picture.data(), static_cast<std::int32_t>(picture.size()));
  const Bytes keyFrame = key.Finish();
  const std::string sep(FrameSeparator());
  const std::string fallback = Utf8ToGbk("正在播放");
  const HostileCompanionCase cases[] = {
      {"title with a field separator", 100, "a" + std::string(FieldSeparator()) + "b", "64" + sep + "48", true,
       fallback, L""},
      {"size 99999 by -3", 100, "t", "99999" + sep + "-3", true, "t", L""},
      {"size larger than the key frame", 100, "t", "65" + sep + "48", true, "t", L""},
      {"interval 0", 0, "t", "64" + sep + "48", false, "", L"伴随文件中的录制间隔 0 毫秒不在 30 到 800 之间。"},
      {"interval 801", 801, "t", "64" + sep + "48", false, "", L"伴随文件中的录制间隔 801 毫秒不在 30 到 800 之间。"},
  };
  window.reset();
  PumpUntil([] { return true; });
  for (const HostileCompanionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring raw = path + L"hostile.exe";
    Bytes stream(std::begin(kFrameMarker), std::end(kFrameMarker));
    stream.insert(stream.end(), FrameSeparator().begin(), FrameSeparator().end());
    WriteFileBytes(raw, stream);
    ASSERT_TRUE(WriteRunCompanion(raw, RunCompanion{c.intervalMs, c.title, c.size, keyFrame}));
    ASSERT_TRUE(RememberUnfinishedRun(raw));
    Store().StoreSkipFinishedPrompt();

    BoxWatcher boxes(IDYES);
    {
      MainWindow again(*recorder());
      ASSERT_TRUE(again.Open());
      PumpUntil([&] { return !boxes.texts.empty() && !recorder()->session().buildRunning(); });
      PumpFor(300);
    }
    PumpUntil([] { return true; });
    EXPECT_EQ(UnfinishedRunPath(), L"");
    if (c.finished) {
      ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
      const LoadedRecording rec = LoadValid(raw);
      EXPECT_EQ(rec.title, c.titleKept);
      EXPECT_EQ(rec.width, 64);
      EXPECT_EQ(rec.height, 48);
      EXPECT_EQ(rec.frames.size(), 1u);
    } else {
      ASSERT_EQ(boxes.texts.size(), 2u) << boxes.All();
      EXPECT_EQ(boxes.texts[1], L"录像文件未能完成，原始帧数据保留在：\r\n" + raw + L"\r\n" + c.reason);
      EXPECT_EQ(ReadFileBytes(raw), stream);
      EXPECT_TRUE(Exists(CompanionOf(raw)));
    }
    for (const std::wstring& p : {raw, CompanionOf(raw)}) DeleteFileW(p.c_str());
  }
  window = std::make_unique<MainWindow>(*recorder());
  ASSERT_TRUE(window->Open());
}

// What a run left before its companion existed: an empty output is removed;
// a build's temporary file is not, as nothing says the run was ours.
TEST_F(RecordingSafetyTest, TheNextStartRemovesAnEmptyOutputAndLeavesTemporariesNoCompanionNames) {
  window.reset();
  PumpUntil([] { return true; });
  const std::wstring empty = path + L"empty.exe";
  WriteFileBytes(empty, Bytes{});
  WriteFileBytes(BuildTempOf(empty), ToBytes("not ours"));
  ASSERT_TRUE(RememberUnfinishedRun(empty));
  BoxWatcher boxes;
  {
    MainWindow again(*recorder());
    ASSERT_TRUE(again.Open());
    PumpUntil([] { return UnfinishedRunPath().empty(); });
    PumpFor(200);
  }
  PumpUntil([] { return true; });
  EXPECT_TRUE(boxes.texts.empty()) << boxes.All();
  EXPECT_FALSE(Exists(empty));
  EXPECT_EQ(ReadFileBytes(BuildTempOf(empty)), ToBytes("not ours"));
  // A file with bytes in it is no orphan of ours.
  const std::wstring kept = path + L"kept.exe";
  WriteFileBytes(kept, ToBytes("a user's file"));
  ASSERT_TRUE(RememberUnfinishedRun(kept));
  {
    MainWindow again(*recorder());
    ASSERT_TRUE(again.Open());
    PumpUntil([] { return UnfinishedRunPath().empty(); });
    PumpFor(200);
  }
  PumpUntil([] { return true; });
  EXPECT_EQ(ReadFileBytes(kept), ToBytes("a user's file"));
  for (const std::wstring& p : {BuildTempOf(empty), kept}) DeleteFileW(p.c_str());
  window = std::make_unique<MainWindow>(*recorder());
  ASSERT_TRUE(window->Open());
}

TEST_F(RecordingSafetyTest, AFullDiskStopsTheRunAndKeepsItsFramesForLater) {
  if (!UseSmallDisk()) GTEST_SKIP() << "no tmpfs could be mounted for the small disk";
  ChangingSquare square;
  BoxWatcher boxes;
  Start();
  PumpFor(600);
  // Room for less than one frame: the next write is cut short.
  FillDisk(filler, 20000);
  ASSERT_TRUE(PumpUntil([] { return recorder()->session().recordingState() == RecordingState::Idle; }, 1500));
  PumpUntil([&] { return !boxes.texts.empty(); });
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
  EXPECT_NE(boxes.texts[0].find(L"无法写入录像文件：\r\n" + path), std::wstring::npos) << boxes.All();
  EXPECT_TRUE(IsWindowVisible(window->hwnd()));
  EXPECT_FALSE(window->toolbar().IsEnabled(kItemStop));
  const Bytes stream = FrameStreamAt(path);
  ExpectWholeFrames(stream, "the stream after the full disk");
  const std::size_t frames = FindWholeFrames(stream.data(), stream.size()).frames;
  EXPECT_GE(frames, 2u);
  EXPECT_TRUE(Exists(CompanionOf(path)));
  EXPECT_EQ(UnfinishedRunPath(), path);

  // Room again: the next start finishes it.
  DeleteFileW(filler.c_str());
  BoxWatcher yes(IDYES);
  recorder()->OfferUnfinishedRun();
  EXPECT_EQ(LoadValid(path).frames.size(), frames);
  EXPECT_FALSE(Exists(CompanionOf(path)));
}

TEST_F(RecordingSafetyTest, ADiskThatFillsAndFreesAgainLeavesAReportedGapAndNoTornFrame) {
  if (!UseSmallDisk()) GTEST_SKIP() << "no tmpfs could be mounted for the small disk";
  ChangingSquare square;
  BoxWatcher boxes;
  Start();
  PumpFor(500);
  FillDisk(filler, 20000);
  ASSERT_TRUE(PumpUntil([] { return recorder()->session().framesLost() >= 3; }, 1000));
  DeleteFileW(filler.c_str());
  const std::uint64_t before = recorder()->session().streamBytes();
  PumpUntil([&] { return recorder()->session().streamBytes() > before + 200000; }, 1000);
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording) << boxes.All();
  const std::uint32_t lost = recorder()->session().framesLost();
  recorder()->RunCommand(kCmdStopRecording);
  PumpUntil([&] { return !boxes.texts.empty(); });
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
  EXPECT_EQ(boxes.texts[0], L"录像期间磁盘空间不足，有 " + std::to_wstring(lost) + L" 帧未能写入：\r\n" + path);
  const LoadedRecording rec = LoadValid(path);
  EXPECT_GE(rec.frames.size(), 5u);
  EXPECT_FALSE(Exists(CompanionOf(path)));
  // The gap's time is kept, the picture standing still in it.
  const std::int64_t kept = static_cast<std::int64_t>(rec.frames.size()) * rec.intervalMs;
  EXPECT_LE(std::abs(kept - rec.durationMs), rec.intervalMs)
      << rec.frames.size() << " records for " << rec.durationMs << " ms";
}

TEST_F(RecordingSafetyTest, ThePayloadLimitEndsTheRunWithAValidFileWithinIt) {
  constexpr std::uint64_t kLimit = 3 << 20;
  RecorderOptions options;
  options.session.payloadLimit = kLimit;
  RemakeRecorder(options);
  ChangingSquare square;
  BoxWatcher boxes;
  Start();
  ASSERT_TRUE(PumpUntil([] { return recorder()->session().recordingState() == RecordingState::Idle; }, 3000));
  PumpUntil([&] { return !boxes.texts.empty(); });
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
  EXPECT_EQ(boxes.texts[0], L"录像文件已达到大小上限（1 GB），录像已停止。\r\n" + path);
  const Bytes file = ReadFileBytes(path);
  const std::vector<Bytes> pieces = Split(file, ContainerSeparator());
  ASSERT_EQ(pieces.size(), 2u);
  const std::uint32_t payload = LoadU32(pieces[1].data(), pieces[1].size(), 4);
  EXPECT_LE(payload, kLimit);
  // Stopped near the limit (the bound takes the key frame uncompressed).
  EXPECT_GT(payload, kLimit / 2);
  EXPECT_GE(LoadValid(path).frames.size(), 10u);
  EXPECT_FALSE(Exists(CompanionOf(path)));
}

TEST_F(RecordingSafetyTest, AFailedBuildKeepsTheFramesAndTheCompanionForLater) {
  // The stop writes only its own fields: its seam makes that fail.
  RecorderOptions options;
  options.session.failStop = true;
  RemakeRecorder(options);
  Start();
  PumpFor(400);
  BoxWatcher boxes;
  recorder()->RunCommand(kCmdStopRecording);
  PumpUntil([&] { return !boxes.texts.empty(); });
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.All();
  EXPECT_EQ(boxes.texts[0], L"录像文件未能完成，原始帧数据保留在：\r\n" + path);
  const Bytes stream = FrameStreamAt(path);
  ExpectWholeFrames(stream, "the stream after the failed build");
  const std::size_t frames = FindWholeFrames(stream.data(), stream.size()).frames;
  EXPECT_TRUE(Exists(CompanionOf(path)));
  EXPECT_EQ(UnfinishedRunPath(), path);

  BoxWatcher yes(IDYES);
  recorder()->OfferUnfinishedRun();
  EXPECT_EQ(LoadValid(path).frames.size(), frames);
  EXPECT_FALSE(Exists(CompanionOf(path)));
  EXPECT_EQ(UnfinishedRunPath(), L"");
}

// A kill leaves what the file holds at that moment: a copy taken while the
// run goes on, with its companion, is finished by the next start with every
// frame appended until two seconds before.
TEST_F(RecordingSafetyTest, ARunAbandonedMidwayKeepsAllButItsLastTwoSeconds) {
  RecordTickCounters counters;
  RecorderOptions options;
  options.session.counters = &counters;
  RemakeRecorder(options);
  ChangingSquare square;
  Start();
  PumpFor(1500);
  const std::size_t twoSecondsBefore = counters.bytes.size();
  PumpFor(2000);
  const std::size_t appended = counters.bytes.size();
  const std::wstring left = path + L".left.exe";
  Bytes copy;  // a File opened to read shares the file with its writer
  ReadWholeFile(std::filesystem::path(path), copy);
  WriteFileBytes(left, copy);
  WriteFileBytes(CompanionOf(left), ReadFileBytes(CompanionOf(path)));
  recorder()->RunCommand(kCmdStopRecording);
  EXPECT_TRUE(CheckRecordingFile(path).Valid());

  ASSERT_TRUE(RememberUnfinishedRun(left));
  BoxWatcher yes(IDYES);
  recorder()->OfferUnfinishedRun();
  const std::size_t kept = LoadValid(left).frames.size();
  EXPECT_GE(kept, twoSecondsBefore);
  EXPECT_LE(kept, appended);
  EXPECT_FALSE(Exists(CompanionOf(left)));
  std::printf("abandoned run: frames appended %zu (%zu two seconds before), kept %zu\n", appended, twoSecondsBefore,
              kept);
  for (const std::wstring& p : {left, CompanionOf(left)}) DeleteFileW(p.c_str());
}

// Counts the timer messages that reach this thread during the stop's build
// and looks for the progress window meanwhile.
struct BuildWatch {
  // Serves the same end as in BoxWatcher: the timer callback has no other way to its counters.
  static BuildWatch*& self() {
    static BuildWatch* w = nullptr;
    return w;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    BuildWatch* w = self();
    if (!w) return;
    ++w->ticks;
    if (FindThreadWindow(kBuildProgressTitle, kBuildProgressClass)) w->progressSeen = true;
  }
  int ticks = 0;
  bool progressSeen = false;
};

TEST_F(RecordingSafetyTest, ALongStopShowsItsProgressWhileTheWindowKeepsAnswering) {
  RecorderOptions options;
  options.session.slowBuildMs = 2000;
  RemakeRecorder(options);
  Start();
  PumpFor(300);
  BuildWatch watch;
  BuildWatch::self() = &watch;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, BuildWatch::Tick);
  const DWORD started = GetTickCount();
  recorder()->RunCommand(kCmdStopRecording);
  const DWORD took = GetTickCount() - started;
  KillTimer(nullptr, timer);
  BuildWatch::self() = nullptr;
  EXPECT_GE(took, 2000u);
  EXPECT_TRUE(watch.progressSeen);
  // Timer messages ran during the build: about one per 50 ms.
  EXPECT_GE(watch.ticks, 15);
  EXPECT_FALSE(FindThreadWindow(kBuildProgressTitle, kBuildProgressClass));
  EXPECT_TRUE(CheckRecordingFile(path).Valid());
  EXPECT_FALSE(Exists(CompanionOf(path)));
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Idle);
}

}  // namespace
}  // namespace korv
