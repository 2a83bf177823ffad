// The whole road of one recording, driven from outside the real programs
// as a user would: the recorder's first start, its live view, its settings
// window, a recording of a scripted workload with a pause, the finished
// prompt, and the recording playing itself; then the same recording with the
// player's speed controls and replay.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "base/Gbk.h"
#include "e2e/WorkloadScript.h"
#include "player/PlayerIds.h"
#include "format/CompressedBlock.h"
#include "format/FormatDuration.h"
#include "format/RecordingFile.h"
#include "recording/FinishedPrompt_win.h"
#include "settings/IniText.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsWindow_win.h"
#include "format/FrameRecordReader.h"
#include "testing/ColourProbe_win.h"
#include "testing/FileBytes.h"
#include "testing/FileDialogs_win.h"
#include "testing/MessagePump_win.h"
#include "testing/Process_win.h"
#include "testing/RemoteToolbar_win.h"
#include "testing/Rgb.h"
#include "testing/ScreenCapture_win.h"
#include "testing/TempFolder.h"
#include "testing/UserInput_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"
#include "testing/WinePath.h"

namespace korv::e2e {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr int kWorkloadMs = 10000;
constexpr DWORD kPauseAfterMs = 3500;
constexpr DWORD kPauseMs = 2000;
constexpr DWORD kHoldFinalMs = 1500;  // ticks that take the final state in
// Recorded time against what the driver saw: the tick count's own steps.
constexpr int kElapsedToleranceMs = 150;

std::wstring W(const std::string& utf8) {
  std::wstring out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  out.resize(n);
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Shared by the two tests: the second plays the recording the first made.
fs::path& RecordingPath() {
  static fs::path p;
  return p;
}

std::string Key(const IniText& ini, const char* name) {
  auto v = ini.Find(Utf8ToGbk("配置"), Utf8ToGbk(name));
  return v ? GbkToUtf8(*v) : std::string("<missing>");
}

IniText SettingsIni() {
  const Bytes packed = ReadFileBytes(SettingsFilePath());
  const Bytes text = Decompress(packed);
  return IniText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

bool IsPacked(const Bytes& b) {
  return b.size() >= 8 && (b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24) ==
                              kCompressedBlockMagic;
}

// The colour's channels in the order they are written.
std::string Describe(COLORREF c) { return test::Describe(Rgb::FromColorRef(c)); }

struct MeanCell {
  double r = 0, g = 0, b = 0;
};
MeanCell Mean(const ScreenPicture& p, int l, int t, int r, int b) {
  MeanCell m;
  const double n = static_cast<double>(r - l) * (b - t);
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      const std::uint32_t v = p.At(x, y);
      m.r += (v >> 16) & 0xFF;
      m.g += (v >> 8) & 0xFF;
      m.b += v & 0xFF;
    }
  m.r /= n;
  m.g /= n;
  m.b /= n;
  return m;
}
double Diff(const MeanCell& a, const MeanCell& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

bool Inside(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The player's canvas against a picture of the recorded screen, cell by
// cell: 40x40 recorded pixels against the screen area the canvas scales
// them to. Cells outside the visible canvas, under the control window or
// near the recorded cursor are left out.
struct Comparison {
  int cells = 0;
  double worst = 0, mean = 0;
  int over = 0;  // cells beyond the per-cell tolerance
  std::string overList;  // recorded x,y of the first few
};
constexpr int kCell = 40;
constexpr double kCellTolerance = 24;  // scaling blurs edges inside a cell
Comparison Compare(const ScreenPicture& recorded, const ScreenPicture& screen, const RECT& canvas, const RECT& visible,
                   const RECT& control, POINT cursor) {
  Comparison c;
  const int cw = canvas.right - canvas.left, ch = canvas.bottom - canvas.top;
  double sum = 0;
  for (int y = 0; y + kCell <= recorded.height; y += kCell) {
    for (int x = 0; x + kCell <= recorded.width; x += kCell) {
      const RECT cell{x, y, x + kCell, y + kCell};
      const RECT nearCursor{cursor.x - 48, cursor.y - 48, cursor.x + 80, cursor.y + 80};
      if (Meets(cell, nearCursor)) continue;
      RECT s{canvas.left + static_cast<LONG>(static_cast<long long>(x) * cw / recorded.width),
             canvas.top + static_cast<LONG>(static_cast<long long>(y) * ch / recorded.height),
             canvas.left + static_cast<LONG>(static_cast<long long>(x + kCell) * cw / recorded.width),
             canvas.top + static_cast<LONG>(static_cast<long long>(y + kCell) * ch / recorded.height)};
      if (!Inside(visible, s) || Meets(s, control)) continue;
      const double d = Diff(Mean(recorded, x, y, x + kCell, y + kCell), Mean(screen, s.left, s.top, s.right, s.bottom));
      ++c.cells;
      sum += d;
      c.worst = std::max(c.worst, d);
      if (d > kCellTolerance && ++c.over <= 12)
        c.overList += " " + std::to_string(x) + "," + std::to_string(y) + ":" + std::to_string(static_cast<int>(d));
    }
  }
  c.mean = c.cells ? sum / c.cells : 0;
  return c;
}

// With KORV_SHOTS_DIR set (a Unix folder), a picture of the window as BMP
// for the user documentation (scripts/screenshots).
void Shot(const wchar_t* name, HWND hwnd) {
  const char* dir = std::getenv("KORV_SHOTS_DIR");
  if (!dir || !*dir || !hwnd) return;
  PumpFor(500);
  RECT r{};
  GetWindowRect(hwnd, &r);
  const ScreenPicture all = GrabScreen();
  ScreenPicture part;
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  part.width = std::min<LONG>(r.right, all.width) - r.left;
  part.height = std::min<LONG>(r.bottom, all.height) - r.top;
  if (part.width <= 0 || part.height <= 0) return;
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x) part.pixels.push_back(all.At(r.left + x, r.top + y));
  WriteBmp(fs::path(WinePath(dir)) / (std::wstring(name) + L".bmp"), part);
}

LRESULT Query(HWND player, player::Query q) {
  DWORD_PTR r = static_cast<DWORD_PTR>(-1);
  SendMessageTimeoutW(player, player::kMsgQuery, static_cast<WPARAM>(q), 0, SMTO_ABORTIFHUNG, 5000, &r);
  return static_cast<LRESULT>(r);
}

std::wstring Caption(std::int32_t current, std::int32_t count, std::int32_t durationMs) {
  const std::int32_t at =
      count > 0 ? static_cast<std::int32_t>(static_cast<long long>(current) * durationMs / count) : 0;
  return W("播放 " + FormatDuration(at) + "/" + FormatDuration(durationMs));
}

// The recorder as the user meets it, plus what the test learnt about it.
struct Recorder {
  Process process;
  HWND main = nullptr, toolbar = nullptr, canvas = nullptr;
  std::wstring RecordButton() const { return ToolbarButtonText(process.pi.hProcess, toolbar, kCmdToggleRecording); }
  void Command(int id) const { PostMessageW(main, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // Returns once everything posted before has been handled.
  void Sync() const {
    DWORD_PTR r;
    SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
  }
  // The screen pixel the view shows for screen pixel (x, y): the view is
  // 1:1 and scrolled to the origin.
  COLORREF ViewPixel(int x, int y) const {
    RECT r{};
    GetWindowRect(canvas, &r);
    const Rgb c = Rgb::FromRrggbb(ScreenPixel(r.left + x, r.top + y));
    return RGB(c.r, c.g, c.b);
  }
};

struct Player {
  Process process;
  HWND main = nullptr, control = nullptr, toolbar = nullptr, bar = nullptr, canvas = nullptr;

  bool Find(DWORD pid, DWORD timeoutMs = 60000) {
    main = WaitTopLevel(pid, L"", player::kMainClass, timeoutMs);
    if (!main) return false;
    DWORD owner = 0;
    GetWindowThreadProcessId(main, &owner);
    if (!pid && !process.Adopt(owner)) return false;
    control = WaitTopLevel(owner, L"", player::kControlClass, 10000);
    if (!control) return false;
    toolbar = FindWindowExW(control, nullptr, TOOLBARCLASSNAMEW, nullptr);
    bar = GetDlgItem(control, player::kControlBarId);
    canvas = GetDlgItem(main, player::kCanvasId);
    return toolbar && bar && canvas;
  }
  LRESULT Q(player::Query q) const { return Query(main, q); }
  void Tool(player::ToolCommand c) const {
    PostMessageW(control, WM_COMMAND, MAKEWPARAM(c, BN_CLICKED), reinterpret_cast<LPARAM>(toolbar));
  }
  // A click on a check button: the toolbar flips the check, then reports,
  // as a real toolbar does, with a sent WM_COMMAND: a posted one could still
  // be waiting when the queries that follow (sent, so answered first) run.
  void ClickCheck(player::ToolCommand c) const {
    SendMessageW(toolbar, TB_CHECKBUTTON, c, MAKELPARAM(Checked(c) ? FALSE : TRUE, 0));
    DWORD_PTR r;
    SendMessageTimeoutW(control, WM_COMMAND, MAKEWPARAM(c, BN_CLICKED), reinterpret_cast<LPARAM>(toolbar),
                        SMTO_NORMAL, 10000, &r);
  }
  bool Checked(player::ToolCommand c) const { return (SendMessageW(toolbar, TB_GETSTATE, c, 0) & TBSTATE_CHECKED) != 0; }
  std::wstring ToolText(player::ToolCommand c) const { return ToolbarButtonText(process.pi.hProcess, toolbar, c); }
  int Progress() const { return static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)); }
  int ProgressMax() const { return static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0)); }
  void Sync() const { Q(player::Query::StopFlag); }
};

class Scenario : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder("e2e");
    dir_ = folder_->path();
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    // Leave the prefix as a first start finds it.
    std::error_code ec;
    fs::remove(SettingsFilePath(), ec);
  }
  static TempFolder* folder_;
  static fs::path dir_;
};
TempFolder* Scenario::folder_ = nullptr;
fs::path Scenario::dir_;

TEST_F(Scenario, RecordPauseStopAndPlay) {
  const fs::path recording = dir_ / L"录像1.exe";
  const fs::path firstBmp = dir_ / L"first.bmp", finalBmp = dir_ / L"final.bmp";
  std::error_code ec;
  fs::remove(SettingsFilePath(), ec);
  ASSERT_FALSE(fs::exists(SettingsFilePath()));

  // 1. First start without a settings file.
  Recorder rec;
  ASSERT_TRUE(rec.process.Start(WinePath(KORVANE_EXE)));
  rec.main = WaitTopLevel(rec.process.pid(), L"KorvaneV1.2", L"", 60000);
  ASSERT_NE(rec.main, nullptr) << "the recorder's main window did not appear";
  rec.toolbar = GetDlgItem(rec.main, kIdToolbar);
  rec.canvas = FindDescendant(rec.main, kIdCanvas);
  ASSERT_NE(rec.toolbar, nullptr);
  ASSERT_NE(rec.canvas, nullptr);
  rec.Sync();
  {
    SCOPED_TRACE("settings file after the first start");
    const Bytes packed = ReadFileBytes(SettingsFilePath());
    ASSERT_TRUE(IsPacked(packed)) << "the settings file is not a packed block";
    const IniText ini = SettingsIni();
    const std::pair<const char*, const char*> normal[] = {
        {"位深", "16"},   {"帧数", "20"},       {"图像质量", "30"},  {"图片格式", "2"},  {"加速模式", "真"},
        {"窗口标题", "正在播放"}, {"录制间隔", "100"}, {"录制透明体", "真"}, {"播放键", "120"}, {"播放功能键", "0"},
        {"停止键", "121"}, {"停止功能键", "0"}};
    for (const auto& [key, value] : normal) EXPECT_EQ(Key(ini, key), value) << key;
    EXPECT_EQ(Key(ini, "取消提示"), "<missing>");
  }

  // 2. Live view on and off, then "&Q.刷新屏幕", watched through a probe in
  // the screen's corner that the view shows at its own corner.
  {
    SCOPED_TRACE("live view");
    ColourProbe probe(0, 0, 64, RGB(255, 0, 0));
    PumpFor(200);
    rec.Command(kCmdLiveView);
    EXPECT_TRUE(WaitFor([&] { return Near(rec.ViewPixel(30, 30), RGB(255, 0, 0), 12); }, 15000))
        << "live view shows " << Describe(rec.ViewPixel(30, 30));
    probe.Set(RGB(0, 0, 255));
    EXPECT_TRUE(WaitFor([&] { return Near(rec.ViewPixel(30, 30), RGB(0, 0, 255), 12); }, 15000))
        << "live view does not follow: " << Describe(rec.ViewPixel(30, 30));
    rec.Command(kCmdLiveView);
    rec.Sync();
    probe.Set(RGB(0, 255, 0));
    PumpFor(1000);  // ten live-view intervals
    EXPECT_TRUE(Near(rec.ViewPixel(30, 30), RGB(0, 0, 255), 12))
        << "live view still runs: " << Describe(rec.ViewPixel(30, 30));
    rec.Command(kCmdRefreshView);
    EXPECT_TRUE(WaitFor([&] { return Near(rec.ViewPixel(30, 30), RGB(0, 255, 0), 12); }, 15000))
        << "refresh shows " << Describe(rec.ViewPixel(30, 30));
    Shot(L"recorder", rec.main);
  }

  // 3. The settings window: JPG enables the quality list, PNG disables it;
  // 24 bits; OK.
  {
    SCOPED_TRACE("settings window");
    rec.Command(kCmdSettings);
    HWND settings = WaitTopLevel(rec.process.pid(), W("设置"));
    ASSERT_NE(settings, nullptr) << "the settings window did not open";
    HWND jpg = GetDlgItem(settings, kJpgRadio), png = GetDlgItem(settings, kPngRadio);
    HWND quality = GetDlgItem(settings, kQualityCombo), depth = GetDlgItem(settings, kBitDepthCombo);
    ASSERT_TRUE(jpg && png && quality && depth);
    EXPECT_EQ(SendMessageW(png, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(TextOf(GetDlgItem(settings, kRowStepEdit)), L"20");
    EXPECT_EQ(TextOf(GetDlgItem(settings, kIntervalEdit)), L"100");
    EXPECT_EQ(TextOf(GetDlgItem(settings, kTitleEdit)), W("正在播放"));
    SendMessageW(jpg, BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(quality));
    SendMessageW(png, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(quality));
    EXPECT_EQ(SendMessageW(png, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(jpg, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    int item24 = -1;
    const int items = static_cast<int>(SendMessageW(depth, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < items; ++i)
      if (SendMessageW(depth, CB_GETITEMDATA, i, 0) == 24) item24 = i;
    ASSERT_GE(item24, 0) << "no 24-bit item";
    SendMessageW(depth, CB_SETCURSEL, item24, 0);
    Shot(L"settings", settings);
    PostMessageW(GetDlgItem(settings, kSettingsOk), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(settings) || !IsWindowVisible(settings); }, 20000));
    rec.Sync();
    const IniText ini = SettingsIni();
    EXPECT_EQ(Key(ini, "位深"), "24");
    EXPECT_EQ(Key(ini, "图片格式"), "2");
    EXPECT_EQ(Key(ini, "帧数"), "20");
    EXPECT_EQ(Key(ini, "录制间隔"), "100");
  }

  // 4. Start from the toolbar with a click on its first button.
  DWORD tHidden = 0, tStarted = 0;
  {
    SCOPED_TRACE("start from the toolbar");
    RECT item{};
    ASSERT_TRUE(ToolbarItemScreenRect(rec.process.pi.hProcess, rec.toolbar, kItemRecord, item));
    EXPECT_EQ(rec.RecordButton(), W("开始录象"));
    ClickAt((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    HWND dialog = WaitTopLevel(rec.process.pid(), W("保存录像文件"), L"#32770");
    ASSERT_NE(dialog, nullptr) << "the save dialog did not open";
    HWND name = FileDialogNameBox(dialog);
    ASSERT_NE(name, nullptr);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(recording.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(rec.main); })) << "the main window stays shown";
    tHidden = GetTickCount();
    ASSERT_TRUE(WaitFor([&] { return rec.RecordButton() == W("暂停"); }));
    tStarted = GetTickCount();
  }

  // 5. The workload, with a pause by the start/pause key, then the stop key.
  const std::wstring events = L"KorvE2E-" + std::to_wstring(GetCurrentProcessId());
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, (events + L"-started").c_str());
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, (events + L"-done").c_str());
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, (events + L"-quit").c_str());
  HANDLE keys = CreateEventW(nullptr, TRUE, FALSE, (events + L"-keys").c_str());
  auto press = [&](WORD vk, const std::function<bool()>& taken, DWORD timeoutMs = 10000) {
    // Made once and kept: the keys go to a focused window of our own.
    static FocusWindow* const focus = new FocusWindow;
    SetEvent(keys);
    PumpFor(100);
    focus->Take();
    const bool ok = PressUntil(vk, taken, timeoutMs);
    ResetEvent(keys);
    return ok;
  };
  Process workload;
  ASSERT_TRUE(workload.Start(WinePath(WORKLOAD_EXE), events + L" \"" + firstBmp.wstring() + L"\" \"" +
                                                         finalBmp.wstring() + L"\" " + std::to_wstring(kWorkloadMs)));
  ASSERT_TRUE(WaitFor([&] { return WaitForSingleObject(started, 0) == WAIT_OBJECT_0; }, 30000));
  PumpFor(kPauseAfterMs);
  // Each key is held until the recorder shows that it took it.
  const DWORD tPauseDown = GetTickCount();
  EXPECT_TRUE(press(VK_F9, [&] { return rec.RecordButton() == W("继续"); })) << "F9 did not pause";
  const DWORD tPauseSeen = GetTickCount();
  PumpFor(kPauseMs);
  const DWORD tResumeDown = GetTickCount();
  EXPECT_TRUE(press(VK_F9, [&] { return rec.RecordButton() == W("暂停"); })) << "F9 did not resume";
  const DWORD tResumeSeen = GetTickCount();
  ASSERT_TRUE(WaitFor([&] { return WaitForSingleObject(done, 0) == WAIT_OBJECT_0; }, 60000))
      << "the workload did not finish";
  PumpFor(kHoldFinalMs);
  const DWORD tStopDown = GetTickCount();
  EXPECT_TRUE(press(VK_F10, [&] { return rec.RecordButton() == W("开始录像"); }, 60000)) << "F10 did not stop";
  const DWORD tStopSeen = GetTickCount();

  // 6. The finished prompt with duration and size.
  HWND prompt = WaitTopLevel(rec.process.pid(), kFinishedPromptTitle, L"", 60000);
  ASSERT_NE(prompt, nullptr) << "no finished prompt";
  EXPECT_TRUE(IsWindowVisible(rec.main)) << "the main window is not shown again";
  EXPECT_EQ(rec.RecordButton(), W("开始录像"));
  SetEvent(quit);
  EXPECT_TRUE(workload.WaitExit(20000));
  Shot(L"prompt", prompt);

  // 9. The file: valid, its recorded time without the pause, a frame per tick.
  const RecordingCheck check = CheckRecordingFile(recording);
  EXPECT_EQ(check.containerPieces, 2u);
  EXPECT_EQ(check.payloadPieces, 6u);
  const Bytes fileBytes = ReadFileBytes(recording);
  const LoadResult loaded = LoadRecording(fileBytes.data(), fileBytes.size());
  ASSERT_EQ(loaded.error, LoadError::None);
  const LoadedRecording& r = loaded.recording;
  // Each transition happened between the key going down and the driver
  // seeing the toolbar change.
  const int expectedMin =
      static_cast<int>(tPauseDown - tStarted) + static_cast<int>(tStopDown - tResumeSeen);
  const int expectedMax =
      static_cast<int>(tPauseSeen - tHidden) + static_cast<int>(tStopSeen - tResumeDown);
  EXPECT_GE(r.durationMs, expectedMin - kElapsedToleranceMs);
  EXPECT_LE(r.durationMs, expectedMax + kElapsedToleranceMs);
  EXPECT_EQ(r.intervalMs, 100);
  EXPECT_EQ(r.title, Utf8ToGbk("正在播放"));
  EXPECT_EQ(r.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.height, GetSystemMetrics(SM_CYSCREEN));
  // One entry per tick; a tick that outlasts the interval delays the next
  // one, so there can be fewer, never more.
  const int ticks = r.durationMs / r.intervalMs;
  const int frames = static_cast<int>(r.frames.size());
  EXPECT_LE(frames, ticks + 1);
  EXPECT_GE(frames, ticks * 7 / 10);
  {
    const ParsedRecord key = ParseFrameRecord(r.keyFrame.data(), r.keyFrame.size());
    ASSERT_EQ(key.regions.size(), 1u);
    ASSERT_GE(key.regions[0].payloadSize, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.regions[0].payload) + 1, 3), "PNG")
        << "the key frame is not PNG as set";
  }
  const std::wstring summary = TextOf(GetDlgItem(prompt, kIdPromptSummary));
  EXPECT_EQ(summary, W("录制完毕；用时：" + FormatDuration(r.durationMs) + "；大小：" + std::to_string(fileBytes.size())));

  // 7. "播放" starts the recording file; 8. it plays to the end.
  PostMessageW(GetDlgItem(prompt, kIdPromptPlay), BM_CLICK, 0, 0);
  const DWORD tPlay = GetTickCount();
  Player player;
  ASSERT_TRUE(player.Find(0)) << "the player did not start";
  DWORD tKey = 0, tFirstDelta = 0;
  WaitFor([&] {
    if (!tKey && player.Q(player::Query::KeyFrameShows) >= 1) tKey = GetTickCount();
    if (!tFirstDelta && player.Q(player::Query::FramesShown) >= 1) tFirstDelta = GetTickCount();
    return tKey && tFirstDelta;
  });
  EXPECT_FALSE(IsWindow(prompt) && IsWindowVisible(prompt)) << "the prompt stays open";
  ASSERT_TRUE(WaitFor([&] { return player.Q(player::Query::PlaysEnded) >= 1; }, 120000)) << "did not play to the end";
  // Counted beside playback: until then the player shows an estimate.
  EXPECT_EQ(player.Q(player::Query::FrameCount), frames);
  EXPECT_EQ(player.Q(player::Query::FramesShown), frames);
  EXPECT_EQ(player.ToolText(player::kToolPlay), W("播放"));
  EXPECT_EQ(TextOf(player.control), Caption(frames, frames, r.durationMs));
  EXPECT_EQ(TextOf(player.main), W("正在播放") + player::kCaptionSuffix);
  PumpFor(300);  // the last paint
  Shot(L"player", player.main);

  ScreenPicture first, last;
  ASSERT_TRUE(ReadBmp(firstBmp, first));
  ASSERT_TRUE(ReadBmp(finalBmp, last));
  const ScreenPicture screen = GrabScreen();
  RECT canvas{}, control{}, client{};
  // The view scales to the canvas's client area.
  GetClientRect(player.canvas, &canvas);
  MapWindowPoints(player.canvas, nullptr, reinterpret_cast<POINT*>(&canvas), 2);
  GetWindowRect(player.control, &control);
  GetClientRect(player.main, &client);
  MapWindowPoints(player.main, nullptr, reinterpret_cast<POINT*>(&client), 2);
  RECT visible{};
  const RECT screenRect{0, 0, screen.width, screen.height};
  IntersectRect(&visible, &client, &screenRect);
  const WorkloadState end = StateAt(kWorkloadMs, kWorkloadMs);
  const Comparison atEnd = Compare(last, screen, canvas, visible, control, {end.cursorX, end.cursorY});
  const Comparison atStart = Compare(first, screen, canvas, visible, control, {end.cursorX, end.cursorY});
  EXPECT_GE(atEnd.cells, 600) << "too little of the canvas is visible";
  if (atEnd.over) WriteBmp(fs::temp_directory_path() / L"korv-e2e-failed-canvas.bmp", screen);
  EXPECT_EQ(atEnd.over, 0) << "worst cell " << atEnd.worst << ";" << atEnd.overList;
  EXPECT_LE(atEnd.mean, 6.0);
  // The check has teeth: the first state differs where lines and the square moved.
  EXPECT_GE(atStart.over, 40) << "the workload's first and last states look alike";

  std::printf(
      "e2e figures: file %zu bytes, %d frames, %zu bytes per frame, recorded %d ms (%d ticks), "
      "player key frame %lu ms and first delta frame %lu ms after 播放; canvas cells %d, mean diff %.2f, "
      "worst %.2f (tolerance %.0f), first-state cells over %d\n",
      fileBytes.size(), frames, frames ? fileBytes.size() / frames : 0, r.durationMs, ticks,
      static_cast<unsigned long>(tKey - tPlay), static_cast<unsigned long>(tFirstDelta - tPlay), atEnd.cells,
      atEnd.mean, atEnd.worst, kCellTolerance, atStart.over);
  std::printf("e2e keys: F9 pause taken after %lu ms, resume %lu ms, F10 stop shown after %lu ms\n",
              static_cast<unsigned long>(tPauseSeen - tPauseDown), static_cast<unsigned long>(tResumeSeen - tResumeDown),
              static_cast<unsigned long>(tStopSeen - tStopDown));
  RecordProperty("file_bytes", static_cast<int>(fileBytes.size()));
  RecordProperty("frames", frames);
  RecordProperty("first_frame_ms", static_cast<int>(tKey - tPlay));

  player.Tool(player::kToolExit);
  DWORD code = 1;
  EXPECT_TRUE(player.process.WaitExit(20000, &code));
  EXPECT_EQ(code, 0u);
  rec.Command(kCmdExit);
  code = 1;
  EXPECT_TRUE(rec.process.WaitExit(30000, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(started);
  CloseHandle(done);
  CloseHandle(quit);
  CloseHandle(keys);
  RecordingPath() = recording;
}

TEST_F(Scenario, SpeedControlsAndReplay) {
  const fs::path recording = RecordingPath();
  ASSERT_FALSE(recording.empty()) << "needs the recording of the road test";
  ASSERT_TRUE(fs::exists(recording));
  Player p;
  // Running the file as a user does: it plays itself.
  ASSERT_TRUE(p.process.Start(recording.wstring()));
  ASSERT_TRUE(p.Find(p.process.pid()));
  const std::int32_t count = static_cast<std::int32_t>(p.Q(player::Query::FrameCount));
  ASSERT_GT(count, 20);
  const Bytes fileBytes = ReadFileBytes(recording);
  const std::int32_t duration = LoadRecording(fileBytes.data(), fileBytes.size()).recording.durationMs;
  const int max = p.ProgressMax();
  ASSERT_GT(max, 0);

  // Caption and progress together, read between two frames.
  // The play thread updates them through posted messages, which a busy
  // player handles after our queries: read until two readings agree and the
  // posted updates for the current frame have arrived (or time runs out).
  auto position = [&](std::int32_t& current, std::wstring& caption, int& progress) {
    for (int i = 0; i < 100; ++i) {
      current = static_cast<std::int32_t>(p.Q(player::Query::CurrentFrame));
      caption = TextOf(p.control);
      progress = p.Progress();
      PumpFor(40);
      const bool stable =
          p.Q(player::Query::CurrentFrame) == current && TextOf(p.control) == caption && p.Progress() == progress;
      if (stable && caption == Caption(current, count, duration) &&
          progress == static_cast<int>(static_cast<long long>(max) * current / count))
        return;
    }
  };
  auto expectPosition = [&](const char* what) {
    std::int32_t current = 0;
    std::wstring caption;
    int progress = 0;
    position(current, caption, progress);
    SCOPED_TRACE(what);
    EXPECT_EQ(caption, Caption(current, count, duration)) << "at frame " << current;
    EXPECT_EQ(progress, static_cast<int>(static_cast<long long>(max) * current / count));
    return current;
  };

  // Slower: interval + 500 ms.
  p.ClickCheck(player::kToolSlow);
  p.Sync();
  EXPECT_TRUE(p.Checked(player::kToolSlow));
  EXPECT_FALSE(p.Checked(player::kToolFast));
  EXPECT_EQ(p.Q(player::Query::FrameWait), 600);
  ASSERT_TRUE(WaitFor([&] { return p.Q(player::Query::CurrentFrame) >= 3; }));
  const std::int32_t slowAt = expectPosition("slow");
  EXPECT_LT(slowAt, count);

  // Faster: no wait at a 100 ms interval; only one of the two is checked.
  p.ClickCheck(player::kToolFast);
  p.Sync();
  EXPECT_TRUE(p.Checked(player::kToolFast));
  EXPECT_FALSE(p.Checked(player::kToolSlow));
  EXPECT_EQ(p.Q(player::Query::FrameWait), 0);
  ASSERT_TRUE(WaitFor([&] { return p.Q(player::Query::PlaysEnded) >= 1; }, 120000));
  EXPECT_EQ(TextOf(p.control), Caption(count, count, duration));
  EXPECT_EQ(p.Progress(), max);
  EXPECT_EQ(p.ToolText(player::kToolPlay), W("播放"));
  EXPECT_EQ(p.Q(player::Query::CurrentFrame), 0);

  // Replay from the menu starts at the key frame and plays to the end again.
  const LRESULT keyShows = p.Q(player::Query::KeyFrameShows);
  PostMessageW(p.main, WM_COMMAND, MAKEWPARAM(player::kCmdReplay, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return p.Q(player::Query::PlaysEnded) >= 2; }, 120000));
  EXPECT_EQ(p.Q(player::Query::KeyFrameShows), keyShows + 1);

  // Normal speed again; after the end "播放" replays; a pause holds the
  // caption at the frame it stopped on.
  p.ClickCheck(player::kToolFast);
  p.Sync();
  EXPECT_FALSE(p.Checked(player::kToolFast));
  EXPECT_EQ(p.Q(player::Query::FrameWait), 100);
  p.Tool(player::kToolPlay);
  ASSERT_TRUE(WaitFor([&] { return p.Q(player::Query::CurrentFrame) >= 5; }));
  EXPECT_EQ(p.Q(player::Query::KeyFrameShows), keyShows + 2);
  EXPECT_EQ(p.ToolText(player::kToolPlay), W("暂停"));
  p.Tool(player::kToolPlay);
  ASSERT_TRUE(WaitFor([&] { return p.Q(player::Query::PlayThreadAlive) == 0; }));
  EXPECT_EQ(p.ToolText(player::kToolPlay), W("播放"));
  const std::int32_t pausedAt = expectPosition("paused");
  EXPECT_EQ(pausedAt, p.Q(player::Query::FramesAtPause) + 1);
  EXPECT_LT(pausedAt, count);

  p.Tool(player::kToolExit);
  DWORD code = 1;
  EXPECT_TRUE(p.process.WaitExit(20000, &code));
  EXPECT_EQ(code, 0u);
}

// korvtool.exe trims, cuts and redacts the road test's recording; each copy
// passes the validity rule and plays itself to its end, all its frames shown.
TEST_F(Scenario, EditedCopiesPlayToTheirEnd) {
  const fs::path recording = RecordingPath();
  ASSERT_FALSE(recording.empty()) << "needs the recording of the road test";
  const Bytes original = ReadFileBytes(recording);
  const LoadResult before = LoadRecording(original.data(), original.size());
  ASSERT_EQ(before.error, LoadError::None);
  const int frames = static_cast<int>(before.recording.frames.size());
  const int interval = before.recording.intervalMs;
  ASSERT_EQ(interval, 100);
  ASSERT_GT(frames, 70);
  struct Edit {
    const wchar_t* name;
    std::wstring args;
    int frames;
  } edits[] = {
      {L"trimmed", L"trim --from 2 --to 0:06.5", 45},
      {L"cut", L"cut --from 1.5 --to 4", frames - 25},
      {L"redacted", L"redact --box 40,60,300,120 --from 0:01 --to 5", frames},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.args);
    const fs::path out = dir_ / (std::wstring(L"录像1-") + e.name + L".exe");
    Process tool;
    ASSERT_TRUE(tool.Start(WinePath(KORVTOOL_EXE), e.args.substr(0, e.args.find(L' ')) + L" \"" +
                                                       recording.wstring() + L"\" \"" + out.wstring() + L"\"" +
                                                       e.args.substr(e.args.find(L' '))));
    DWORD code = 1;
    ASSERT_TRUE(tool.WaitExit(120000, &code));
    ASSERT_EQ(code, 0u);
    EXPECT_TRUE(CheckRecordingFile(out).Valid());
    const Bytes edited = ReadFileBytes(out);
    const LoadResult loaded = LoadRecording(edited.data(), edited.size());
    ASSERT_EQ(loaded.error, LoadError::None);
    const LoadedRecording& r = loaded.recording;
    EXPECT_EQ(static_cast<int>(r.frames.size()), e.frames);
    // A redacted copy keeps its frames and its time; a shorter one is frames x interval long.
    EXPECT_EQ(r.durationMs, e.frames == frames ? before.recording.durationMs : e.frames * interval);
    EXPECT_EQ(r.width, before.recording.width);
    EXPECT_EQ(r.title, before.recording.title);

    Player p;
    ASSERT_TRUE(p.process.Start(out.wstring()));
    ASSERT_TRUE(p.Find(p.process.pid())) << "the player did not start";
    ASSERT_TRUE(WaitFor([&] { return p.Q(player::Query::PlaysEnded) >= 1; }, 120000)) << "did not play to the end";
    EXPECT_EQ(p.Q(player::Query::FrameCount), e.frames);
    EXPECT_EQ(p.Q(player::Query::FramesShown), e.frames);
    EXPECT_EQ(TextOf(p.control), Caption(e.frames, e.frames, r.durationMs));
    std::printf("e2e edit %ls: %d delta frames, recorded %d ms, %zu bytes (from %d frames, %d ms)\n", e.name,
                e.frames, r.durationMs, edited.size(), frames, before.recording.durationMs);
    p.Tool(player::kToolExit);
    code = 1;
    EXPECT_TRUE(p.process.WaitExit(20000, &code));
    EXPECT_EQ(code, 0u);
  }
}

}  // namespace
}  // namespace korv::e2e
