// Cost of CaptureDeltaFrame per quality preset on the real screen, beside a
// plain full-screen BitBlt, with the part a record tick keeps on its thread;
// and reading the screen row by row against as a whole, by row step.
//   wine-run CaptureEngine_bench.exe [frames]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "capture/CaptureEngine_win.h"
#include "framework/DibSection_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Scoped_win.h"
#include "testing/MessagePump_win.h"
#include "testing/PerformanceCounter_win.h"

using namespace korv;
using test::Counter;
using test::CounterSeconds;
using test::PumpMessages;

namespace {

// Fills the primary screen with a topmost window, paints test scenes on it and times the capture
// engine as it reads them back. A plain BitBlt is measured first, as the unit for the last column
// of the preset table. Each preset, row step and read mode then gets its own engine, which
// runScene takes through a scene: repaint, key frame, then one timed delta frame after each
// change. The painting helpers share the window and its size through globals, so these must be set
// before the first fill.
double Ms(std::int64_t ticks) { return 1000.0 * CounterSeconds(ticks); }

struct Stats { double median, p95; };
// Takes its own copy, so sorting leaves the caller's samples in order. With 40 samples the median
// is element 20, the upper of the middle two, and p95 is element 38.
Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {0, 0};
  return {v[v.size() / 2], v[std::min(v.size() - 1, (v.size() * 95) / 100)]};
}

HWND g_window;
int g_w, g_h;

// Draws straight into the window without waiting for a paint message; the right and bottom edges
// of the rectangle are exclusive, as FillRect treats them.
void Fill(int x, int y, int w, int h, COLORREF c) {
  ScopedWindowDC dc(g_window);
  ScopedBrush b(CreateSolidBrush(c));
  RECT r{x, y, x + w, y + h};
  FillRect(dc, &r, b);
}

// A desktop-like picture: light background, a few windows and text lines.
void PaintDesktop(int seed) {
  Fill(0, 0, g_w, g_h, RGB(230, 232, 236));
  for (int i = 0; i < 6; ++i) {
    // The remainders keep each 480 x 360 window on the screen and need a screen wider than 500 and
    // taller than 400 pixels. At 1920 x 1080, window 2 with seed 1 lands at 719, 399.
    const int x = (i * 311 + seed * 97) % (g_w - 500), y = (i * 173 + seed * 53) % (g_h - 400);
    Fill(x, y, 480, 360, RGB(250, 250, 250));
    Fill(x, y, 480, 24, RGB(40 + 30 * i, 90, 160));
    for (int line = 0; line < 14; ++line)
      for (int word = 0; word < 7; ++word)
        Fill(x + 12 + word * 64, y + 40 + line * 22, 40 + (word * 13 + line * 7 + seed) % 20, 10,
             RGB((seed * 40 + word * 30) % 200, 40, 60));
  }
  // GDI batches drawing calls per thread; the flush pushes them out before anything reads the
  // screen.
  GdiFlush();
}

// The interval is only printed with the results; the frames here are not paced by it.
struct Preset { const char* name; int depth, step, quality, format; bool layered; int intervalMs; };
constexpr Preset kPresets[] = {
    {"low", 2, 30, 25, 1, false, 200},
    {"normal", 16, 20, 30, 2, true, 100},
    {"high", 32, 5, 100, 1, true, 30},
};

enum class Scene { Static, Typing, Full };
const char* SceneName(Scene s) { return s == Scene::Static ? "static" : s == Scene::Typing ? "typing" : "full"; }

// A static scene draws nothing but still flushes, pumps and sleeps, so the three scenes are
// captured under the same timing.
void Change(Scene s, int frame) {
  // Each frame adds four cells of 16 pixels, 50 to a row. Frame 0 fills x 200 to 263 at y 300;
  // cell 50, reached in frame 12, starts the next row at y 322.
  if (s == Scene::Typing) {
    // A few character cells at the caret, as when typing.
    for (int k = 0; k < 4; ++k)
      Fill(200 + ((frame * 4 + k) * 16) % 800, 300 + 22 * (((frame * 4 + k) * 16) / 800 % 10), 16, 16,
           RGB(20 + (frame * 37 + k * 50) % 200, 20, 20));
  } else if (s == Scene::Full) {
    // The key frame shows seed 0, so adding one makes the first full change differ from it.
    PaintDesktop(frame + 1);
  }
  GdiFlush();
  PumpMessages();
  Sleep(15);  // let the screen show it before the frame is taken
  PumpMessages();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Text that is no number reads as 0 and is raised to 5 like other small counts.
  const int frames = argc > 1 ? std::max(5, _wtoi(argv[1])) : 40;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  StartGdiPlus();
  g_w = GetSystemMetrics(SM_CXSCREEN);
  g_h = GetSystemMetrics(SM_CYSCREEN);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = inst;
  wc.lpszClassName = L"KorvCaptureBench";
  RegisterClassW(&wc);
  g_window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0,
                             0, g_w, g_h, nullptr, nullptr, inst, nullptr);
  PumpMessages();
  PaintDesktop(0);
  PumpMessages();
  Sleep(200);
  PumpMessages();

  // Baseline 1: one plain full-screen BitBlt into a 32-bit section.
  std::vector<double> blt;
  {
    ScopedWindowDC screen(nullptr);
    const DibSection section = DibSection::Make(g_w, g_h, 32, DibSection::Rows::BottomUp, nullptr, 0, screen);
    HDC mem = section.dc();
    for (int i = 0; i < frames; ++i) {
      const std::int64_t t = Counter();
      BitBlt(mem, 0, 0, g_w, g_h, screen, 0, 0, SRCCOPY);
      // The flush belongs inside the timed span, or a batched BitBlt could be timed only as far as
      // its queueing.
      GdiFlush();
      blt.push_back(Ms(Counter() - t));
    }
  }
  const Stats bltStats = Summarise(blt);
  std::printf("screen %dx%d, %d frames per case\n", g_w, g_h, frames);
  std::printf("full-screen BitBlt: median %.2f ms, p95 %.2f ms\n\n", bltStats.median, bltStats.p95);
  std::printf("CaptureDeltaFrame (capture and encode) per frame; gui: the part a record tick runs on its own\n"
              "thread (reading the screen, comparing, copying the regions out); sample, compare, copy and\n"
              "encode are means; whole: frames that read the whole screen at once\n");
  std::printf("%-7s %-7s %9s %9s %11s %8s %8s %8s %8s %8s %6s %8s\n", "preset", "scene", "median", "p95",
              "bytes/frm", "gui", "sample", "compare", "copy", "encode", "whole", "/BitBlt");

  // The two Stats hold medians and p95, the doubles are means per frame, and the integer counts
  // frames.
  struct Run {
    Stats total, gui;
    double bytes = 0, sampling = 0, comparing = 0, copying = 0, encoding = 0;
    int whole = 0;
  };
  auto runScene = [&](CaptureEngine& engine, Scene s) {
    // Every scene starts from the same picture, and the untimed key frame gives the deltas their
    // starting point.
    PaintDesktop(0);
    PumpMessages();
    Sleep(50);
    Bytes out;
    engine.CaptureKeyFrame(out);
    std::vector<double> times, gui;
    Run r;
    for (int i = 0; i < frames; ++i) {
      Change(s, i);
      const std::int64_t t = Counter();
      engine.CaptureDeltaFrame(out);
      times.push_back(Ms(Counter() - t));
      const CaptureMetrics e = engine.metrics();
      // Encoding is left out, because this sum stands for the work that stays on the recording
      // thread.
      gui.push_back(Ms(e.ticksSampling + e.ticksComparing + e.ticksCopying));
      // Dividing inside the loop builds the mean as it goes: with 40 frames, one of 1000 bytes
      // adds 25.
      r.bytes += static_cast<double>(out.size()) / frames;
      r.sampling += Ms(e.ticksSampling) / frames;
      r.comparing += Ms(e.ticksComparing) / frames;
      r.copying += Ms(e.ticksCopying) / frames;
      r.encoding += Ms(e.ticksEncoding) / frames;
      r.whole += e.lastScreenRead == ScreenRead::WholeScreen;
    }
    r.total = Summarise(times);
    r.gui = Summarise(gui);
    return r;
  };

  for (const Preset& p : kPresets) {
    CaptureEngine engine;
    if (!engine.Setup(p.depth, p.step, p.layered, true, p.quality, p.format)) {
      std::printf("%s: Setup failed\n", p.name);
      continue;
    }
    for (Scene s : {Scene::Static, Scene::Typing, Scene::Full}) {
      const Run r = runScene(engine, s);
      // The last column divides medians, so 2.00 means a delta frame costs as much as two
      // full-screen copies; the tiny floor prevents a division by zero.
      std::printf("%-7s %-7s %7.2fms %7.2fms %11.0f %6.2fms %6.2fms %6.2fms %6.2fms %6.2fms %6d %8.2f\n", p.name,
                  SceneName(s), r.total.median, r.total.p95, r.bytes, r.gui.median, r.sampling, r.comparing,
                  r.copying, r.encoding, r.whole, r.total.median / std::max(1e-9, bltStats.median));
    }
    std::printf("%-7s interval %d ms\n\n", p.name, p.intervalMs);
    engine.Destroy();
  }

  // Reading the screen row by row against once as a whole, by row step: the
  // engine's choice (kWholeScreenRowStep, LargeChange) comes from here.
  std::printf("gui part (median ms) by row step, 16 bits PNG: rows / whole screen\n");
  // One space and 17 characters match the 18 that each pair of numbers takes below.
  std::printf("%-5s %17s %17s %17s\n", "step", "static", "typing", "full");
  for (int step : {1, 2, 3, 4, 5, 6, 8, 10, 20}) {
    std::printf("%-5d", step);
    for (Scene s : {Scene::Static, Scene::Typing, Scene::Full}) {
      double ms[2] = {};
      for (int k = 0; k < 2; ++k) {
        CaptureEngine::Options options;
        // Forces one way of reading, where the preset runs above leave the options at their
        // defaults.
        options.screenRead = k == 0 ? ScreenRead::Rows : ScreenRead::WholeScreen;
        CaptureEngine engine(std::move(options));
        // Apart from the row step, these are the settings of the normal preset.
        engine.Setup(16, step, true, true, 30, 2);
        ms[k] = runScene(engine, s).gui.median;
        engine.Destroy();
      }
      std::printf("   %6.2f / %6.2f", ms[0], ms[1]);
    }
    std::printf("\n");
  }

  // Row step 1 compares every row: against the one copy of the screen it reads.
  std::printf("\nrow step 1 (16 bits PNG): gui part against its one screen copy\n");
  for (Scene s : {Scene::Static, Scene::Typing, Scene::Full}) {
    CaptureEngine engine;
    engine.Setup(16, 1, true, true, 30, 2);
    const Run r = runScene(engine, s);
    // The copy count divides the median gui time by the mean sampling time, so it can differ
    // slightly from the sum of the printed parts.
    std::printf("%-7s gui %6.2f ms = screen copy %6.2f + compare %5.2f + copy-out %5.2f; %.2f screen copies; "
                "encode %6.2f ms\n",
                SceneName(s), r.gui.median, r.sampling, r.comparing, r.copying,
                r.gui.median / std::max(1e-9, r.sampling), r.encoding);
    engine.Destroy();
  }
  std::fflush(stdout);
  DestroyWindow(g_window);
  return 0;
}
