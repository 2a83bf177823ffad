// The real recorder recording a scripted screen: a window of our own types
// one character and moves a square every tick (typing), or repaints the whole
// screen every tick (full), while the main window records at the normal and
// the high preset. Reports file size, frames, the cost of RecordTick, how
// late ticks come, ticks left out, hide-to-first-frame and stop-to-finished-
// file times and peak memory.
//   Recording_bench [normal|high] [seconds] [typing|full]
// Without a preset each preset and scene runs in a child process of its own,
// so that each peak-memory figure is that run's alone.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "app/Startup_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Window_win.h"
#include "recording/RecordTickCounters.h"
#include "format/RecordingFile.h"
#include "settings/Presets.h"
#include "settings/SettingsFilePath_win.h"
#include "testing/FileDialogs_win.h"
#include "testing/MessagePump_win.h"
#include "testing/PerformanceCounter_win.h"
#include "testing/RunSoon_win.h"
#include "testing/TempFolder.h"

using namespace korv;
using test::Counter;
using test::CounterSeconds;
namespace fs = std::filesystem;

namespace {

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

// All three stay 0 for an empty sample, so a run without a single tick still prints a report.
struct Spread {
  double median = 0, p95 = 0, max = 0;
};
// Takes the vector by value because it sorts it; the caller's samples stay in tick order. For an
// even count the median is the upper of the two middle values: of 4 samples, index 2.
Spread SpreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  // Nearest rank, so the result is a sample that really occurred: 50 samples give ceil(47.5) - 1 =
  // index 47, and 10 give ceil(9.5) - 1 = index 9, which is the maximum. One sample gives index 0;
  // the empty case has returned above, or the index would wrap.
  s.p95 = v[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(v.size()))) - 1];
  s.max = v.back();
  return s;
}

// The peak fields cover the process from its start and never fall, so a later snapshot includes
// all that an earlier one saw.
PROCESS_MEMORY_COUNTERS Memory() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc;
}

// --- the scripted screen -----------------------------------------------------

// A full-screen, topmost window over a desktop-like picture. Every tick it
// types one glyph into an editor area and moves a 64 x 64 square one step
// along a bouncing path; only those areas are drawn again.
class Workload {
 public:
  static constexpr int kSquare = 64, kStep = 9;
  static constexpr int kCellW = 10, kCellH = 18;

  // The picture in mem_ is finished before the window exists, since WM_PAINT copies from it.
  // periodMs is the recorder's own interval, so on average one change falls on one record tick.
  Workload(UINT periodMs, bool full) : full_(full) {
    w_ = GetSystemMetrics(SM_CXSCREEN);
    h_ = GetSystemMetrics(SM_CYSCREEN);
    // 1000 x 700 pixels in cells of 10 x 18 make 100 columns and 38 whole rows, so the page clears
    // after 3800 glyphs.
    editor_ = {260, 160, 1260, 860};
    HDC screen = GetDC(nullptr);
    mem_ = CreateCompatibleDC(screen);
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and a bitmap compatible
    // with that would be monochrome too.
    bitmap_ = CreateCompatibleBitmap(screen, w_, h_);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(mem_, bitmap_);
    font_ = CreateFontW(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY,
                        FIXED_PITCH, L"Courier New");
    SelectObject(mem_, font_);
    PaintDesktop();

    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"KorvRecordingWorkload";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"workload", WS_POPUP | WS_VISIBLE, 0, 0, w_, h_,
                            nullptr, nullptr, wc.hInstance, this);
    // WM_TIMER reaches Proc only while this thread pumps messages, and missed periods are merged
    // into one message. A long RecordTick on the same thread therefore costs workload ticks as
    // well.
    SetTimer(hwnd_, 1, periodMs, nullptr);
  }
  // The window goes first, and its timer with it, because Proc draws from mem_. The bitmap must be
  // selected out of the DC before it can be deleted.
  ~Workload() {
    if (hwnd_) DestroyWindow(hwnd_);
    SelectObject(mem_, old_);
    DeleteObject(bitmap_);
    DeleteObject(font_);
    DeleteDC(mem_);
  }
  Workload(const Workload&) = delete;
  Workload& operator=(const Workload&) = delete;

  int ticks() const { return ticks_; }

 private:
  // The object arrives through the last argument of CreateWindowExW and is stored at WM_NCCREATE.
  // Messages sent before that find a null pointer and get the default handling, as does
  // WM_NCCREATE itself, whose result decides whether creation goes on.
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(h, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    auto* self = reinterpret_cast<Workload*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (self && msg == WM_TIMER) {
      self->Tick(h);
      return 0;
    }
    if (self && msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      const RECT& r = ps.rcPaint;
      // The picture holds neither the square nor the recoloured bands of the full scene, so a
      // repaint shows the area without them until the next tick draws them again.
      BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, self->mem_, r.left, r.top, SRCCOPY);
      EndPaint(h, &ps);
      return 0;
    }
    // Reports the background as erased: WM_PAINT covers the whole invalid area, and an erase
    // before it would show as an extra change on the recorded screen.
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(h, msg, wp, lp);
  }

  // Draws back to front, each part over the earlier ones. The colour runs down the screen in bands
  // of 8 rows: at height 1080 the band at y = 536 gets red 30 + 29 = 59, green 70 + 39 = 109 and
  // blue 120 + 49 = 169.
  void PaintDesktop() {
    for (int y = 0; y < h_; y += 8) {
      HBRUSH b = CreateSolidBrush(RGB(30 + y * 60 / h_, 70 + y * 80 / h_, 120 + y * 100 / h_));
      RECT band{0, y, w_, y + 8};
      FillRect(mem_, &band, b);
      DeleteObject(b);
    }
    for (int i = 0; i < 8; ++i) {  // desktop icons
      RECT icon{24, 24 + i * 96, 72, 72 + i * 96};
      HBRUSH b = CreateSolidBrush(RGB(200 - i * 15, 160 + i * 10, 60 + i * 20));
      FillRect(mem_, &icon, b);
      DeleteObject(b);
    }
    RECT frame{editor_.left - 8, editor_.top - 40, editor_.right + 8, editor_.bottom + 8};
    HBRUSH title = CreateSolidBrush(RGB(48, 96, 160));
    FillRect(mem_, &frame, title);
    DeleteObject(title);
    // Has to follow the frame, whose rectangle covers the editor area too.
    ClearEditor();
    RECT bar{0, h_ - 40, w_, h_};
    HBRUSH taskbar = CreateSolidBrush(RGB(40, 40, 48));
    FillRect(mem_, &bar, taskbar);
    DeleteObject(taskbar);
    SetBkMode(mem_, TRANSPARENT);
    SetTextColor(mem_, RGB(255, 255, 255));
    TextOutW(mem_, editor_.left, editor_.top - 30, L"notes.txt - Editor", 18);
  }

  // Changes the picture and the typing position only; once the window is up, the caller must copy
  // the area to the screen itself.
  void ClearEditor() {
    HBRUSH paper = CreateSolidBrush(RGB(250, 250, 246));
    FillRect(mem_, &editor_, paper);
    DeleteObject(paper);
    col_ = row_ = 0;
  }

  // Draws straight to the window DC instead of invalidating, so the change is made within this
  // tick and stays limited to the areas drawn. Typed glyphs also go into mem_, while the square
  // and the full scene's bands are drawn on the window alone.
  void Tick(HWND h) {
    ++ticks_;
    HDC dc = GetDC(h);
    if (full_) {
      // The desktop's bands in new colours: every row of the screen changes.
      for (int y = 0; y < h_; y += 8) {
        HBRUSH b = CreateSolidBrush(RGB((30 + y * 60 / h_ + ticks_ * 7) % 256, 70 + y * 80 / h_, 120 + y * 100 / h_));
        RECT band{0, y, w_, y + 8};
        FillRect(dc, &band, b);
        DeleteObject(b);
      }
      ReleaseDC(h, dc);
      return;
    }
    // Typing: one glyph, wrapping at the line end; a full page starts afresh.
    static const wchar_t kText[] =
        L"The quick brown fox jumps over the lazy dog; 0123456789 (typing sample) ";
    const int cols = (editor_.right - editor_.left) / kCellW, rows = (editor_.bottom - editor_.top) / kCellH;
    // Checked before typing, so a full page stays visible for one tick after its last glyph.
    if (row_ >= rows) {
      ClearEditor();
      BitBlt(dc, editor_.left, editor_.top, editor_.right - editor_.left, editor_.bottom - editor_.top, mem_,
             editor_.left, editor_.top, SRCCOPY);
    }
    const int x = editor_.left + col_ * kCellW, y = editor_.top + row_ * kCellH;
    SetBkMode(mem_, OPAQUE);
    SetBkColor(mem_, RGB(250, 250, 246));
    SetTextColor(mem_, RGB(20, 20, 20));
    // The length is taken without the terminating null. As ticks_ was already raised, the first
    // glyph is kText[1].
    TextOutW(mem_, x, y, &kText[ticks_ % (std::size(kText) - 1)], 1);
    // Comes before the square is moved: a glyph typed under the square is already in the picture
    // when the square's old place is restored from it.
    BitBlt(dc, x, y, kCellW, kCellH, mem_, x, y, SRCCOPY);
    if (++col_ >= cols) col_ = 0, ++row_;

    // The square: the background it leaves is put back from the picture.
    BitBlt(dc, sx_, sy_, kSquare, kSquare, mem_, sx_, sy_, SRCCOPY);
    sx_ += dx_;
    sy_ += dy_;
    // Turns the step round and goes back two steps, which leaves the square one step inward from
    // where it was. On a screen 1920 wide the last allowed x is 1856: from 1851 it goes to 1860,
    // dx_ becomes -9 and x ends at 1842.
    if (sx_ < 0 || sx_ + kSquare > w_) dx_ = -dx_, sx_ += 2 * dx_;
    if (sy_ < 0 || sy_ + kSquare > h_) dy_ = -dy_, sy_ += 2 * dy_;
    RECT sq{sx_, sy_, sx_ + kSquare, sy_ + kSquare};
    HBRUSH b = CreateSolidBrush(RGB((ticks_ * 3) % 256, 40, 200));
    FillRect(dc, &sq, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
  }

  bool full_ = false;
  int w_ = 0, h_ = 0;
  RECT editor_{};
  HDC mem_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  HFONT font_ = nullptr;
  HWND hwnd_ = nullptr;
  int ticks_ = 0, col_ = 0, row_ = 0;
  int sx_ = 1500, sy_ = 300, dx_ = kStep, dy_ = kStep - 2;
};

// Sets up the preset, records the workload for the given time, stops, then loads the finished file
// again. The result is whether that file loads; no timing or memory figure makes a run fail.
// Recorder, main window and workload share this thread, so nothing moves unless a pump or a
// command runs.
bool RunPreset(const char* name, Preset preset, double seconds, bool full, RecordTickCounters& counters) {
  fs::remove(SettingsFilePath());
  AssignPreset(preset, recorder()->captureConfig);
  recorder()->hotkeySettings.startPause = {120, 0};
  recorder()->hotkeySettings.stop = {121, 0};
  recorder()->SaveSettings();
  auto window = std::make_unique<MainWindow>(*recorder());
  if (!window->Open()) {
    std::printf("%s: the main window did not open\n", name);
    return false;
  }
  recorder()->session().SetSkipFinishedPrompt(true);
  const int interval = recorder()->captureConfig.intervalMs;
  const std::wstring path = test::TempFilePath(L"bench.exe");

  auto workload = std::make_unique<Workload>(static_cast<UINT>(interval), full);
  test::PumpFor(1000);
  const PROCESS_MEMORY_COUNTERS before = Memory();

  // Room for the expected ticks and some spare, so that these vectors need not grow inside the
  // ticks being timed: 60 s at 100 ms reserve 616 entries.
  counters.startCounts.reserve(static_cast<std::size_t>(seconds * 1000 / interval) + 16);
  counters.endCounts.reserve(counters.startCounts.capacity());
  counters.bytes.reserve(counters.startCounts.capacity());
  // Queued before the command, because the start asks for the file name in a dialog and does not
  // return until that is answered.
  test::RunSoon([&] { return test::FillFileDialog(L"保存录像文件", path); });
  recorder()->RunCommand(kCmdToggleRecording);
  // The record timer was started as the last step of the start.
  const std::int64_t started = Counter();
  if (recorder()->session().recordingState() != RecordingState::Recording) {
    std::printf("%s: the recording did not start\n", name);
    return false;
  }
  test::PumpFor(static_cast<DWORD>(seconds * 1000));
  // Taken before the stop, so its peaks belong to the recording; the snapshot after the stop adds
  // what finishing the file needs.
  const PROCESS_MEMORY_COUNTERS recording = Memory();
  const std::int64_t stopAt = Counter();
  recorder()->RunCommand(kCmdStopRecording);
  const double stopSeconds = CounterSeconds(Counter() - stopAt);
  const PROCESS_MEMORY_COUNTERS after = Memory();
  const int recordedMs = recorder()->session().elapsedMs();
  // Counted from the workload's creation, so it includes the second pumped before the recording:
  // about 10 ticks more at a 100 ms interval.
  const int workloadTicks = workload->ticks();
  workload.reset();

  const std::size_t ticks = counters.startCounts.size();
  std::vector<double> cost, late;
  // Every entry, also the records of no change of ticks left out.
  double streamBytes = 0;
  for (const std::size_t entry : counters.bytes) streamBytes += static_cast<double>(entry);
  for (std::size_t i = 0; i < ticks; ++i) {
    // Relies on each start count having an end count at the same index.
    cost.push_back(1000.0 * CounterSeconds(counters.endCounts[i] - counters.startCounts[i]));
    // Lateness of each tick against one interval after the previous one
    // (ticks are not queued, so a late tick moves every later one).
    const std::int64_t previous = i == 0 ? started : counters.startCounts[i - 1];
    // Negative for an early tick. With an interval of 100 ms and ticks at 110 and 215 ms after the
    // start, the entries are 10 and 5; their sum, 15, is the drift computed below as 215 - 2 x
    // 100.
    late.push_back(1000.0 * CounterSeconds(counters.startCounts[i] - previous) - interval);
  }
  const Spread c = SpreadOf(cost), l = SpreadOf(late);
  const double lastTickMs = ticks ? 1000.0 * CounterSeconds(counters.startCounts.back() - started) : 0;
  const double drift = ticks ? lastTickMs - static_cast<double>(ticks) * interval : 0;

  std::error_code ec;
  const auto fileSize = fs::file_size(path, ec);
  std::size_t framesInFile = 0;
  bool valid = false;
  {
    std::ifstream in(fs::path(path), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadResult r = LoadRecording(bytes.data(), bytes.size());
    valid = r.error == LoadError::None;
    framesInFile = r.recording.frames.size();
  }

  std::printf("%s preset, %s: %d ms interval, %d-bit, row step %d, format %d, quality %d; screen %dx%d; %.0f s\n",
              name, full ? "full screen" : "typing", interval, recorder()->captureConfig.bitDepth, recorder()->captureConfig.rowStep,
              recorder()->captureConfig.imageFormat, recorder()->captureConfig.quality, GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN), seconds);
  std::printf("  file %.2f MiB (%llu bytes, %s), frame stream %.2f MiB, recorded %d ms\n",
              MiB(static_cast<double>(fileSize)), static_cast<unsigned long long>(fileSize),
              valid ? "plays" : "NOT A VALID RECORDING", MiB(streamBytes), recordedMs);
  std::printf("  frames written %zu (file holds %zu), intended %d, workload ticks %d\n", ticks, framesInFile,
              static_cast<int>(seconds * 1000 / interval), workloadTicks);
  std::printf("  RecordTick on the GUI thread: median %.2f ms, p95 %.2f ms, max %.2f ms; ticks left out %zu;"
              " ticks at once at most %d\n",
              c.median, c.p95, c.max, counters.skippedTicks, counters.maxDepth);
  std::printf("  main window hidden to the key frame %.1f ms, to the first delta frame %.1f ms\n",
              1000.0 * CounterSeconds(counters.keyFrameCount - counters.hiddenCount),
              ticks ? 1000.0 * CounterSeconds(counters.startCounts.front() - counters.hiddenCount) : 0.0);
  std::printf("  tick lateness against the previous tick + interval: median %.2f ms, p95 %.2f ms, max %.2f ms;"
              " last tick %.1f ms late against start + n x interval\n",
              l.median, l.p95, l.max, drift);
  std::printf("  stop to finished file: %.3f s\n", stopSeconds);
  // The first figure of each group is the usage at that moment, the other two are peaks since the
  // process started.
  std::printf("  memory: working set %.1f MiB before the run, peak %.1f MiB while recording, %.1f MiB with the "
              "stop; peak private %.1f / %.1f / %.1f MiB\n",
              MiB(before.WorkingSetSize), MiB(recording.PeakWorkingSetSize), MiB(after.PeakWorkingSetSize),
              MiB(before.PagefileUsage), MiB(recording.PeakPagefileUsage), MiB(after.PeakPagefileUsage));
  std::fflush(stdout);

  window.reset();
  test::PumpUntil([] { return true; });
  fs::remove(path, ec);
  return valid;
}

// Runs this program again for one preset, on our own console handles.
bool RunChild(const char* preset, double seconds, const char* scene) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The path is quoted because it may contain spaces. Widening char by char is enough for the
  // ASCII preset and scene names, and 60 seconds travel as "60.000000", which atof reads back.
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" " + std::wstring(preset, preset + std::strlen(preset)) +
                     L" " + std::to_wstring(seconds) + L" " + std::wstring(scene, scene + std::strlen(scene));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // Handle inheritance must be on for the standard handles in si to work in the child. The command
  // line is passed as a writable buffer, as CreateProcessW may modify it.
  if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return false;
  WaitForSingleObject(pi.hProcess, INFINITE);
  // Starts as a failure, so an exit code that cannot be read does not count as success.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0;
}

}  // namespace

// Works as parent or child. A first argument other than normal or high, or none, makes it the
// parent, which runs the four combinations one after another, passes the seconds on and ignores a
// scene argument. The exit code is 0 only if every run gave a valid recording.
int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
  const bool full = argc > 3 && std::string(argv[3]) == "full";
  if (which != "normal" && which != "high") {
    std::fflush(stdout);
    bool ok = true;
    for (const char* scene : {"typing", "full"})
      for (const char* preset : {"normal", "high"}) ok = RunChild(preset, seconds, scene) && ok;
    return ok ? 0 : 1;
  }
  InitFramework();
  // Filled by the recorder's ticks from its start on; only the run writes them.
  RecordTickCounters counters;
  RecorderOptions options;
  // The recorder gets a pointer, so counters has to outlive it; it is declared before the options
  // and lives until main returns, after ShutdownRoutine.
  options.session.counters = &counters;
  InitGlobals(options);
  StartGdiPlus();
  bool ok = RunPreset(which.c_str(), which == "high" ? Preset::High : Preset::Normal, seconds, full, counters);
  ShutdownRoutine();
  return ok ? 0 : 1;
}
