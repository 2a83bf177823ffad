// The real korvane.exe as separate processes: killed hard (TerminateProcess)
// at moments spread over runs, each followed by a start that must finish or
// recover the recording; and the session's end, which must finish the file
// without showing anything.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "app/tests/QuickSettings_win.h"
#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "format/LiveRecording.h"
#include "format/RecordingFile.h"
#include "format/RunCompanion.h"
#include "recording/RunFiles_win.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsRunStore.h"
#include "settings/SettingsStore.h"
#include "testing/WinePath.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

using test::WinePath;
using test::WriteQuickSettings;

// Sharing read, write and delete lets the recorder go on writing, renaming or deleting the file
// while it is read here. A file that can't be opened gives empty bytes, the same as an empty file,
// so callers must check the size. What comes back is a snapshot: the recorder may have written
// more by the time it is used.
Bytes ReadShared(const std::wstring& path) {
  Bytes bytes;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  std::vector<std::uint8_t> chunk(1 << 20);
  DWORD got = 0;
  // End of file is a successful read of 0 bytes. A read that fails part way also ends the loop,
  // and the bytes read so far are returned.
  while (ReadFile(f, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got > 0)
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  CloseHandle(f);
  return bytes;
}
// Any failure to get the attributes counts as absent, and a directory counts as present.
bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
// What the recorder's settings file remembers of an unfinished run.
std::wstring UnfinishedRunPath() { return SettingsRunStore(SettingsFilePath(), PortableSettingsFiles()).UnfinishedRunPath(); }

// WM_GETTEXT is sent because GetWindowTextW does not fetch the text of a control in another
// process. The buffer starts zeroed, so a window that hangs for 3 s gives an empty string, and
// text beyond 510 characters is cut off.
std::wstring TextOf(HWND h) {
  wchar_t buf[512] = {};
  DWORD_PTR r = 0;
  SendMessageTimeoutW(h, WM_GETTEXT, 511, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 3000, &r);
  return buf;
}

// Carries the criteria into the EnumWindows callback through its LPARAM, and the match back out.
struct TopSearch {
  DWORD pid;
  const wchar_t* title;  // null: any
  const wchar_t* cls;    // null: any
  HWND found = nullptr;
};
// TRUE goes on to the next window, FALSE ends the enumeration at the first match. The process and
// visibility are checked first and the title last, because TextOf sends a message and can wait 3 s
// on a window that hangs. Hidden windows never match.
BOOL CALLBACK MatchTop(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<TopSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid != s->pid || !IsWindowVisible(h)) return TRUE;
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 63);
  if (s->cls && std::wstring(cls) != s->cls) return TRUE;
  if (s->title && TextOf(h) != s->title) return TRUE;
  s->found = h;
  return FALSE;
}
// The result of EnumWindows is no use here: it is FALSE also when MatchTop stopped on a match.
// Null in found means no window matched.
HWND FindTop(DWORD pid, const wchar_t* title, const wchar_t* cls = nullptr) {
  TopSearch s{pid, title, cls};
  EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&s));
  return s.found;
}
// Polls about every 10 ms and tests the condition before the clock, so it is tried at least once
// even with a timeout of 0. It pumps no messages, which is fine while the windows waited for
// belong to another process.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD end = GetTickCount() + timeoutMs;
  while (!done()) {
    // The signed difference keeps working when the tick count wraps: with end at 5 just past the
    // wrap and the clock at 0xFFFFFFFB, it is -10, so the wait goes on. A plain comparison would
    // give up at once.
    if (static_cast<LONG>(GetTickCount() - end) >= 0) return false;
    Sleep(10);
  }
  return true;
}
// The lambda leaves its last search result in h, so a timeout returns null.
HWND WaitTop(DWORD pid, const wchar_t* title, const wchar_t* cls = nullptr, DWORD timeoutMs = 30000) {
  HWND h = nullptr;
  WaitUntil([&] { return (h = FindTop(pid, title, cls)) != nullptr; }, timeoutMs);
  return h;
}

// The recorder's seams for the next process (its environment is ours).
struct SlowSteps {
  // Milliseconds, 0 for no delay. The tests fill these by position, so the order matters: {0, 700,
  // 0} slows the replace and {0, 0, 0, 0, 1000} stalls a tick.
  DWORD build = 0, replace = 0, settings = 0, start = 0, stallTick = 0;
};
// A null value deletes the variable. Since all five are set or deleted on each call, no delay from
// an earlier start carries over, and SetSeams({}) clears them all.
void SetSeams(const SlowSteps& s) {
  auto set = [](const wchar_t* name, DWORD v) { SetEnvironmentVariableW(name, v ? std::to_wstring(v).c_str() : nullptr); };
  set(L"KORV_TEST_SLOW_BUILD_MS", s.build);
  set(L"KORV_TEST_SLOW_REPLACE_MS", s.replace);
  set(L"KORV_TEST_SLOW_SETTINGS_MS", s.settings);
  set(L"KORV_TEST_SLOW_START_MS", s.start);
  set(L"KORV_TEST_STALL_TICK_MS", s.stallTick);
}

// Owns the handles of one recorder process. The destructor kills it, so a test that stops at a
// failed assertion leaves no recorder running to hold the files TearDown removes.
class RecorderProcess {
 public:
  ~RecorderProcess() { Kill(); }
  bool Start(const SlowSteps& seams) {
    // The child gets a copy of this environment when it is created, so the seams must be set
    // before CreateProcessW. They can be cleared right after it, even when it failed, without
    // touching the running child.
    SetSeams(seams);
    const std::wstring exe = WinePath(KORVANE_EXE);
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{sizeof si};
    // CreateProcessW may write into its command line, so it is given the string's own mutable
    // buffer.
    const bool ok = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
    SetSeams({});
    if (!ok) return false;
    // The title is matched exactly, so a message box the recorder shows at its start is not taken
    // for the main window.
    main_ = WaitTop(pi_.dwProcessId, L"KorvaneV1.2", nullptr, 60000);
    return main_ != nullptr;
  }
  DWORD pid() const { return pi_.dwProcessId; }
  HWND main() const { return main_; }
  // Posted, not sent: a command may open a modal dialog, and a send would not return until that
  // dialog was closed.
  void Command(int id) const { PostMessageW(main_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // Returns once the window has handled what was posted before.
  bool Sync(DWORD timeoutMs = 20000) const {
    DWORD_PTR r;
    return SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &r) != 0;
  }
  // Through the save dialog, as a user would.
  bool BeginRun(const std::wstring& path) const {
    Command(kCmdToggleRecording);
    HWND dialog = WaitTop(pid(), L"保存录像文件", L"#32770");
    if (!dialog) return false;
    // The file name field is looked up under two ids, the second when the dialog has no control
    // with the first.
    HWND name = GetDlgItem(dialog, 0x47c);
    if (!name) name = GetDlgItem(dialog, 0x480);
    if (!name) return false;
    // The path is sent, so it is in the field before OK is posted. True means only that OK was
    // posted; callers learn that the run has begun by waiting for its files.
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return true;
  }
  // TerminateProcess returns before the process is gone, so the wait is needed: after it the
  // recorder writes nothing more, and the tests can examine what it left on the disk. With no
  // process held this does nothing, so the destructor may follow an earlier Kill or WaitExit.
  void Kill() {
    if (!pi_.hProcess) return;
    TerminateProcess(pi_.hProcess, 1);
    WaitForSingleObject(pi_.hProcess, 20000);
    Close();
  }
  // A process never started or already closed counts as ended. After a timeout the handles are
  // kept, so the destructor can still kill it.
  bool WaitExit(DWORD timeoutMs) {
    if (!pi_.hProcess) return true;
    const bool ended = WaitForSingleObject(pi_.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (ended) Close();
    return ended;
  }

 private:
  void Close() {
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
    // The cleared handle is what tells Kill and WaitExit that there is nothing left to do.
    pi_ = {};
  }
  PROCESS_INFORMATION pi_{};
  HWND main_ = nullptr;
};

// The header is 8 bytes: the magic at 0 and the length of the unpacked text at 4. Comparing that
// length with what really unpacks tells a whole file from one cut short by a kill, and an empty
// text is refused too.
bool SettingsArePacked() {
  const Bytes packed = ReadShared(SettingsFilePath().wstring());
  if (packed.size() < 8 || LoadU32(packed.data(), packed.size(), 0) != kCompressedBlockMagic) return false;
  const Bytes text = Decompress(packed);
  return text.size() == LoadU32(packed.data(), packed.size(), 4) && !text.empty();
}

// The recording is compressed as it is written: its frames are the whole
// ones the stream inflates to so far (an older run's raw stream as it is).
std::size_t WholeFramesIn(const std::wstring& raw) {
  // The count is as of this read. While a run is recording it is a lower bound for what the file
  // holds a moment later.
  const Bytes bytes = ReadShared(raw);
  const SpanSource file(bytes.data(), bytes.size());
  if (LooksLikeLiveRecording(file)) return ScanLiveRecording(file).frames;
  return FindWholeFrames(bytes.data(), bytes.size()).frames;
}

// The recorder under test uses the same settings file as this program, so what one test leaves
// there would reach the next. Recorders are locals of the test bodies and are therefore gone
// before TearDown deletes the files.
class RecorderProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps two runs of this test program out of each other's directory.
    dir_ = std::wstring(temp) + L"korv-kill-" + std::to_wstring(GetCurrentProcessId());
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::create_directories(dir_, ec);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overloads don't throw, so a file that was never made is no failure.
    fs::remove_all(dir_, ec);
    // Leave the prefix as a first start finds it.
    fs::remove(SettingsFilePath(), ec);
    fs::remove(SetAsideSettingsPath(SettingsFilePath()), ec);
  }
  std::wstring dir_;
};

enum class Phase {
  Starting,   // after the save dialog's OK: the start's settings saves
  Created,    // after the output file appeared, before the first frame
  Recording,  // after the companion is there
  Paused,     // after a pause that followed 400 ms of recording
  Resumed,    // after 400 ms, a pause and a resume
  Stopping,   // after the stop command that followed 500 ms and a pause
};
// afterMs counts from the event its phase waits for, not from the start of the process. The seams
// in slow belong to the recorder that gets killed, so they must be set when that recorder starts,
// one round earlier.
struct Moment {
  const char* name;
  Phase phase;
  DWORD afterMs;
  SlowSteps slow;
};

// One recorder serves two rounds: it recovers what the last kill left and is then the one killed
// next. Each round begins a run, waits for its moment, kills, notes what is on the disk, starts
// the next recorder and checks what that one made of it.
TEST_F(RecorderProcesses, EveryKillIsFinishedOrRecoveredByTheNextStart) {
  WriteQuickSettings(true);
  const Moment moments[] = {
      {"recording 0 ms", Phase::Recording, 0, {}},
      {"recording 30 ms", Phase::Recording, 30, {}},
      {"recording 120 ms", Phase::Recording, 120, {}},
      {"recording 250 ms", Phase::Recording, 250, {}},
      {"recording 400 ms", Phase::Recording, 400, {}},
      {"recording 700 ms", Phase::Recording, 700, {}},
      {"recording 1100 ms", Phase::Recording, 1100, {}},
      {"recording 1600 ms", Phase::Recording, 1600, {}},
      {"recording 2300 ms", Phase::Recording, 2300, {}},
      // Ticks left out while the recorder stood still are in the recorded time.
      {"recording 2300 ms with a stall of 1 s", Phase::Recording, 2300, {0, 0, 0, 0, 1000}},
      {"paused 0 ms", Phase::Paused, 0, {}},
      {"paused 300 ms", Phase::Paused, 300, {}},
      {"resumed 150 ms", Phase::Resumed, 150, {}},
      {"resumed 500 ms", Phase::Resumed, 500, {}},
      {"compressing 50 ms", Phase::Stopping, 50, {1200, 0, 0}},
      {"compressing 400 ms", Phase::Stopping, 400, {1200, 0, 0}},
      {"compressing 900 ms", Phase::Stopping, 900, {1200, 0, 0}},
      {"before the replace 100 ms", Phase::Stopping, 100, {0, 700, 0}},
      {"before the replace 450 ms", Phase::Stopping, 450, {0, 700, 0}},
      {"after the replace 1000 ms", Phase::Stopping, 1000, {0, 700, 0}},
      {"settings save 100 ms", Phase::Starting, 100, {0, 0, 400}},
      {"settings save 450 ms", Phase::Starting, 450, {0, 0, 400}},
      {"settings save 800 ms", Phase::Starting, 800, {0, 0, 400}},
      {"settings save 1200 ms", Phase::Starting, 1200, {0, 0, 400}},
      {"before the first frame 300 ms", Phase::Created, 300, {0, 0, 0, 1500}},
  };
  // Which outcome a kill leads to depends on timing, so these are printed at the end and not
  // asserted.
  int prompted = 0, alreadyFinished = 0, nothingStarted = 0;
  int buildTempsLeft = 0, settingsTempsLeft = 0;  // what the kills left half done
  auto rec = std::make_unique<RecorderProcess>();
  ASSERT_TRUE(rec->Start(moments[0].slow));
  for (std::size_t i = 0; i < std::size(moments); ++i) {
    const Moment& m = moments[i];
    SCOPED_TRACE(m.name);
    const std::wstring path = dir_ + L"\\kill" + std::to_wstring(i) + L".exe";
    const std::wstring companion = CompanionOf(path);
    ASSERT_TRUE(rec->BeginRun(path));
    std::size_t written = 0;  // whole frames on the disk just before the kill
    if (m.phase == Phase::Starting) {
      Sleep(m.afterMs);
    } else if (m.phase == Phase::Created) {
      ASSERT_TRUE(WaitUntil([&] { return Exists(path); }, 20000)) << "no output file";
      Sleep(m.afterMs);
      // The 1500 ms start delay holds the companion back, so a kill 300 ms after the output file
      // appears falls before the first frame. A companion here means the moment was missed.
      ASSERT_FALSE(Exists(companion)) << "the kill came too late";
    } else {
      ASSERT_TRUE(WaitUntil([&] { return Exists(companion); }, 20000)) << "no companion";
      if (m.phase == Phase::Recording) Sleep(m.afterMs);
      if (m.phase != Phase::Recording) {
        Sleep(m.phase == Phase::Stopping ? 500 : 400);
        // The same command pauses a running recording and resumes a paused one, so the Resumed
        // phase sends it twice.
        rec->Command(kCmdToggleRecording);
        ASSERT_TRUE(rec->Sync());
      }
      if (m.phase == Phase::Resumed) {
        rec->Command(kCmdToggleRecording);
        ASSERT_TRUE(rec->Sync());
      }
      if (m.phase == Phase::Stopping) {
        // Counted before the stop command, because afterwards the path may already hold the
        // finished recording instead of the raw stream.
        written = WholeFramesIn(path);
        rec->Command(kCmdStopRecording);
      }
      // The Recording phase has already slept its afterMs above.
      if (m.phase != Phase::Recording) Sleep(m.afterMs);
    }
    // Frames may still arrive between this count and the kill, which is why the finished recording
    // is later required to hold at least this many, not exactly this many.
    if (m.phase != Phase::Stopping) written = WholeFramesIn(path);
    rec->Kill();

    ASSERT_TRUE(SettingsArePacked()) << "the settings file after the kill";
    // These are read before the next start, because that start changes all three. They decide what
    // it must do: ask when the companion is left, the path is remembered and the file is not
    // valid, and otherwise stay silent.
    const bool companionLeft = Exists(companion);
    const bool remembered = UnfinishedRunPath() == path;
    const bool finished = CheckRecordingFile(path).Valid();
    // A companion may exist only if the settings file already names its path, so the path has to
    // be saved before the companion is made. Otherwise a kill between the two would lose the run.
    EXPECT_TRUE(!companionLeft || remembered) << "a companion the next start would not look for";
    buildTempsLeft += Exists(BuildTempOf(path));
    settingsTempsLeft += Exists(SettingsTempPath(SettingsFilePath()).wstring());

    // The next start, with the next moment's seams.
    rec = std::make_unique<RecorderProcess>();
    // After the last moment nothing more is killed, so that recorder gets no delays.
    ASSERT_TRUE(rec->Start(i + 1 < std::size(moments) ? moments[i + 1].slow : SlowSteps{}));
    if (companionLeft && remembered && !finished) {
      HWND box = WaitTop(rec->pid(), L"询问", L"#32770", 20000);
      ASSERT_NE(box, nullptr) << "no offer to finish the recording";
      // A message box gives its text control the id 0xFFFF.
      HWND text = GetDlgItem(box, 0xFFFF);
      EXPECT_EQ(TextOf(text), L"发现未完成的录像：" + path + L"\r\n是否现在完成它？");
      PostMessageW(box, WM_COMMAND, IDYES, 0);
      ++prompted;
    } else {
      ASSERT_TRUE(rec->Sync());
      EXPECT_EQ(FindTop(rec->pid(), L"询问", L"#32770"), nullptr) << "an offer with nothing to finish";
      if (finished) ++alreadyFinished; else ++nothingStarted;
    }
    // A kill can fall after the file became valid but before its companion was deleted. Such a
    // start asks nothing, yet the companion must still go.
    if (companionLeft || finished) {
      // Both are awaited together, since the file can be valid while its companion is still there.
      EXPECT_TRUE(WaitUntil([&] { return !Exists(companion) && CheckRecordingFile(path).Valid(); }, 30000))
          << "not finished";
      ASSERT_TRUE(rec->Sync());
      const Bytes file = ReadShared(path);
      const LoadResult loaded = LoadRecording(file.data(), file.size());
      ASSERT_EQ(loaded.error, LoadError::None);
      EXPECT_GE(loaded.recording.frames.size(), written) << "frames written before the kill are missing";
      if (m.slow.stallTick) {
        // Recovery gives frames × interval; the run had recorded about the
        // time since its companion appeared, less the frames in flight.
        const std::int32_t interval = loaded.recording.intervalMs;
        // With an interval of 100 ms and a kill at 2300 ms this allows 1700 to 2600 ms. A
        // recording that lost the 1 s stall would come to about 1300 ms and fail the lower bound.
        EXPECT_GE(loaded.recording.durationMs, static_cast<std::int32_t>(m.afterMs) - 6 * interval);
        EXPECT_LE(loaded.recording.durationMs, static_cast<std::int32_t>(m.afterMs) + 3 * interval);
      }
      std::printf("kill %-26s frames before %3zu, in the recording %3zu\n", m.name, written,
                  loaded.recording.frames.size());
    } else {
      // With neither a companion nor a valid file left, the kill must have come before any whole
      // frame was on the disk.
      EXPECT_EQ(written, 0u);
      std::printf("kill %-26s nothing recorded yet\n", m.name);
    }
    // The path is forgotten by a settings save that may still be under way.
    EXPECT_TRUE(WaitUntil([&] { return UnfinishedRunPath().empty(); }, 30000)) << "the path is still remembered";
    // A kill during a settings save can leave its temporary file, which the next start has to
    // clear away.
    EXPECT_TRUE(WaitUntil([] { return !Exists(SettingsTempPath(SettingsFilePath()).wstring()); }, 10000));
    EXPECT_FALSE(Exists(BuildTempOf(path)));
    // A kill before the first frame leaves nothing behind after the next start.
    if (m.phase == Phase::Created) EXPECT_TRUE(WaitUntil([&] { return !Exists(path); }, 10000)) << "an empty output left";
  }
  rec->Command(kCmdExit);
  EXPECT_TRUE(rec->WaitExit(30000));
  std::printf("kills %zu: offered and finished %d, finished before the kill %d, nothing to finish %d; "
              "left a build's temporary file %d, a settings save's %d\n",
              std::size(moments), prompted, alreadyFinished, nothingStarted, buildTempsLeft, settingsTempsLeft);
}

// Whole frames of a run killed 600 ms after its companion appeared.
std::size_t KillDuringARun(RecorderProcess& rec, const std::wstring& path) {
  // 0 also stands for a run that never began. In that case the recorder is still alive, and its
  // owner ends it.
  if (!rec.BeginRun(path)) return 0;
  if (!WaitUntil([&] { return Exists(CompanionOf(path)); }, 20000)) return 0;
  Sleep(600);
  const std::size_t written = WholeFramesIn(path);
  rec.Kill();
  return written;
}

// The offer of a start after a kill; null when it never came.
HWND WaitForTheOffer(const RecorderProcess& rec, const std::wstring& path) {
  // Wrong wording is reported here without ending the test; a null box is left to the caller to
  // assert.
  HWND box = WaitTop(rec.pid(), L"询问", L"#32770", 20000);
  if (box) {
    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), L"发现未完成的录像：" + path + L"\r\n是否现在完成它？");
  }
  return box;
}

TEST_F(RecorderProcesses, ARunKilledOverAnUnreadableSettingsFileIsOfferedAtTheNextStart) {
  const std::wstring bad = SetAsideSettingsPath(SettingsFilePath()).wstring();
  // A set-aside file from an earlier run would confuse the size check below.
  DeleteFileW(bad.c_str());
  {
    // Beyond what the store reads.
    std::ofstream out(SettingsFilePath(), std::ios::binary | std::ios::trunc);
    std::vector<char> noise(1 << 20);
    // A fixed seed makes the noise the same in every run. The comma expression does three xorshift
    // steps and keeps the low byte of the last. 65 rounds of 1 MiB make 68,157,440 bytes, and the
    // stream is closed by the end of the block, before the recorder starts.
    std::uint32_t x = 88172645u;
    for (int mib = 0; mib < 65; ++mib) {
      for (char& c : noise) c = static_cast<char>((x ^= x << 13, x ^= x >> 17, x ^= x << 5));
      out.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
  }
  const std::wstring path = dir_ + L"\\unreadable.exe";
  auto rec = std::make_unique<RecorderProcess>();
  ASSERT_TRUE(rec->Start({}));
  HWND told = WaitTop(rec->pid(), L"信息：", L"#32770", 20000);
  ASSERT_NE(told, nullptr) << "the set-aside file was not mentioned";
  EXPECT_EQ(TextOf(GetDlgItem(told, 0xFFFF)), L"设置文件无法读取，已改名保留为：\r\n" + bad + L"\r\n现在使用默认设置。");
  PostMessageW(told, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(rec->Sync());
  // The user's file must survive whole under its new name, and a readable settings file must
  // already stand in its place before a run needs to be remembered there.
  EXPECT_EQ(ReadShared(bad).size(), 65u << 20);
  EXPECT_TRUE(SettingsArePacked());

  const std::size_t written = KillDuringARun(*rec, path);
  EXPECT_EQ(UnfinishedRunPath(), path);

  rec = std::make_unique<RecorderProcess>();
  ASSERT_TRUE(rec->Start({}));
  HWND box = WaitForTheOffer(*rec, path);
  ASSERT_NE(box, nullptr) << "no offer to finish the recording";
  PostMessageW(box, WM_COMMAND, IDYES, 0);
  EXPECT_TRUE(WaitUntil([&] { return !Exists(CompanionOf(path)) && CheckRecordingFile(path).Valid(); }, 30000));
  ASSERT_TRUE(rec->Sync());
  // Said once: the next start found a valid file.
  EXPECT_EQ(FindTop(rec->pid(), L"信息：", L"#32770"), nullptr);
  const Bytes file = ReadShared(path);
  const LoadResult loaded = LoadRecording(file.data(), file.size());
  ASSERT_EQ(loaded.error, LoadError::None);
  EXPECT_GE(loaded.recording.frames.size(), written);
  std::printf("unreadable settings: frames before the kill %zu, in the recording %zu\n", written,
              loaded.recording.frames.size());
  rec->Command(kCmdExit);
  EXPECT_TRUE(rec->WaitExit(30000));
}

// Declining must hold even if the recorder dies at once. The first case kills after the answer was
// handled. The second kills while the new settings exist only in the temporary file, so the next
// start has to take the answer from there.
TEST_F(RecorderProcesses, AKillRightAfterNoIsNotAskedAgain) {
  WriteQuickSettings(true);
  const std::wstring tmp = SettingsTempPath(SettingsFilePath()).wstring();
  const struct {
    const char* name;
    DWORD slowSettingsMs;  // a disk whose flush before the replace takes this long
  } cases[] = {{"once the answer is handled", 0}, {"while its save waits for the disk", 3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = dir_ + L"\\declined-" + std::to_wstring(c.slowSettingsMs) + L".exe";
    auto rec = std::make_unique<RecorderProcess>();
    ASSERT_TRUE(rec->Start({}));
    EXPECT_GT(KillDuringARun(*rec, path), 0u);
    ASSERT_EQ(UnfinishedRunPath(), path);

    rec = std::make_unique<RecorderProcess>();
    ASSERT_TRUE(rec->Start({0, 0, c.slowSettingsMs}));
    HWND box = WaitForTheOffer(*rec, path);
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    // The box disappearing shows that the answer was taken; how far its save has got is checked
    // next.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 20000));
    if (c.slowSettingsMs) {
      // Written whole, not yet in place.
      ASSERT_TRUE(WaitUntil([&] { return IsWholeSettingsBlock(ReadShared(tmp)); }, 10000));
      // The 3000 ms delay sits between the finished temporary file and the replace, so the
      // settings file still names the path when the kill comes.
      EXPECT_EQ(UnfinishedRunPath(), path);
    } else {
      ASSERT_TRUE(rec->Sync());
    }
    rec->Kill();

    rec = std::make_unique<RecorderProcess>();
    ASSERT_TRUE(rec->Start({}));
    ASSERT_TRUE(rec->Sync());
    // Leaves time for an offer that comes late, since the search below looks just once.
    Sleep(500);
    EXPECT_EQ(FindTop(rec->pid(), L"询问", L"#32770"), nullptr) << "asked again after 否";
    EXPECT_EQ(UnfinishedRunPath(), L"");
    EXPECT_FALSE(Exists(tmp));
    // The raw stream is the user's to keep.
    EXPECT_TRUE(Exists(path));
    rec->Command(kCmdExit);
    EXPECT_TRUE(rec->WaitExit(30000));
  }
}

struct SessionEndCase {
  const char* name;
  bool pause;
};

// Goes by title, so any visible window of the process counts unless it bears the main window's
// exact title, untitled windows included. The pair carries the process id in and the window found
// out.
BOOL CALLBACK AnyShownWindowBesidesMain(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<std::pair<DWORD, HWND>*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == s->first && IsWindowVisible(h) && TextOf(h) != L"KorvaneV1.2") {
    s->second = h;
    return FALSE;
  }
  return TRUE;
}

TEST_F(RecorderProcesses, TheSessionsEndFinishesTheFileWithoutAPrompt) {
  WriteQuickSettings(false);
  const SessionEndCase cases[] = {{"recording", false}, {"paused", true}};
  for (const SessionEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case names are plain ASCII, so widening them char by char is correct.
    const std::wstring path = dir_ + L"\\session-" + std::wstring(c.name, c.name + std::strlen(c.name)) + L".exe";
    RecorderProcess rec;
    ASSERT_TRUE(rec.Start({}));
    ASSERT_TRUE(rec.BeginRun(path));
    ASSERT_TRUE(WaitUntil([&] { return Exists(CompanionOf(path)); }, 20000));
    Sleep(600);
    if (c.pause) {
      rec.Command(kCmdToggleRecording);
      ASSERT_TRUE(rec.Sync());
    }
    const std::size_t written = WholeFramesIn(path);
    DWORD_PTR answer = 0;
    // The recording must be finished before this answer returns, because Windows may end the
    // process soon after it. That is why the checks that follow look at once instead of polling.
    ASSERT_TRUE(SendMessageTimeoutW(rec.main(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    // Finished by the time the session may end, and nothing shown.
    EXPECT_TRUE(CheckRecordingFile(path).Valid());
    EXPECT_FALSE(Exists(CompanionOf(path)));
    std::pair<DWORD, HWND> shown{rec.pid(), nullptr};
    EnumWindows(AnyShownWindowBesidesMain, reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(shown.second, nullptr) << "a window was shown at the session's end";
    // TRUE says the session really ends. The result is not checked, as the process may exit while
    // handling the message; WaitExit judges that.
    SendMessageTimeoutW(rec.main(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &answer);
    EXPECT_TRUE(rec.WaitExit(30000)) << "still running after the session's end";
    const Bytes file = ReadShared(path);
    const LoadResult loaded = LoadRecording(file.data(), file.size());
    ASSERT_EQ(loaded.error, LoadError::None);
    EXPECT_GE(loaded.recording.frames.size(), written);
    EXPECT_EQ(UnfinishedRunPath(), L"");
  }
}

}  // namespace
}  // namespace korv
