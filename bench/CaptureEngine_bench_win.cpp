// Cost of CaptureDeltaFrame per quality preset on the real screen, beside a
// plain full-screen BitBlt and a memcmp over the sampled rows.
//   wine-run CaptureEngine_bench.exe [frames]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/CaptureEngine_win.h"
#include "capture/CaptureEngineImpl_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Scoped_win.h"
#include "testing/MessagePump_win.h"
#include "testing/PerformanceCounter_win.h"

using namespace korv;
using test::Counter;
using test::CounterSeconds;
using test::PumpMessages;

namespace {

double Ms(std::int64_t ticks) { return 1000.0 * CounterSeconds(ticks); }

struct Stats { double median, p95; };
Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {0, 0};
  return {v[v.size() / 2], v[std::min(v.size() - 1, (v.size() * 95) / 100)]};
}

HWND g_window;
int g_w, g_h;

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
    const int x = (i * 311 + seed * 97) % (g_w - 500), y = (i * 173 + seed * 53) % (g_h - 400);
    Fill(x, y, 480, 360, RGB(250, 250, 250));
    Fill(x, y, 480, 24, RGB(40 + 30 * i, 90, 160));
    for (int line = 0; line < 14; ++line)
      for (int word = 0; word < 7; ++word)
        Fill(x + 12 + word * 64, y + 40 + line * 22, 40 + (word * 13 + line * 7 + seed) % 20, 10,
             RGB((seed * 40 + word * 30) % 200, 40, 60));
  }
  GdiFlush();
}

struct Preset { const char* name; int depth, step, quality, format; bool layered; int intervalMs; };
constexpr Preset kPresets[] = {
    {"low", 2, 30, 25, 1, false, 200},
    {"normal", 16, 20, 30, 2, true, 100},
    {"high", 32, 5, 100, 1, true, 30},
};

enum class Scene { Static, Typing, Full };
const char* SceneName(Scene s) { return s == Scene::Static ? "static" : s == Scene::Typing ? "typing" : "full"; }

void Change(Scene s, int frame) {
  if (s == Scene::Typing) {
    // A few character cells at the caret, as when typing.
    for (int k = 0; k < 4; ++k)
      Fill(200 + ((frame * 4 + k) * 16) % 800, 300 + 22 * (((frame * 4 + k) * 16) / 800 % 10), 16, 16,
           RGB(20 + (frame * 37 + k * 50) % 200, 20, 20));
  } else if (s == Scene::Full) {
    PaintDesktop(frame + 1);
  }
  GdiFlush();
  PumpMessages();
  Sleep(15);  // let the screen show it before the frame is taken
  PumpMessages();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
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
    ScopedMemoryDC mem(CreateCompatibleDC(screen));
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), g_w, g_h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    ScopedBitmap bmp(CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    ScopedSelect selected(mem, bmp);
    for (int i = 0; i < frames; ++i) {
      const std::int64_t t = Counter();
      BitBlt(mem, 0, 0, g_w, g_h, screen, 0, 0, SRCCOPY);
      GdiFlush();
      blt.push_back(Ms(Counter() - t));
    }
  }
  const Stats bltStats = Summarise(blt);
  std::printf("screen %dx%d, %d frames per case\n", g_w, g_h, frames);
  std::printf("full-screen BitBlt: median %.2f ms, p95 %.2f ms\n\n", bltStats.median, bltStats.p95);
  std::printf("%-7s %-7s %9s %9s %11s %7s %7s %7s %9s %9s\n", "preset", "scene", "median", "p95", "bytes/frm",
              "sample", "compare", "encode", "/BitBlt", "/memcmp");

  for (const Preset& p : kPresets) {
    CaptureEngine engine;
    if (!engine.Setup(p.depth, p.step, p.layered, true, p.quality, p.format)) {
      std::printf("%s: Setup failed\n", p.name);
      continue;
    }
    auto& e = engine.impl();
    // Baseline 2: memcmp over the rows one frame samples.
    std::vector<double> cmp;
    int sink = 0;
    for (int i = 0; i < frames; ++i) {
      const std::int64_t t = Counter();
      for (int y = i % e.rowStep; y < e.screenHeight; y += e.rowStep)
        sink += std::memcmp(e.captureBits + static_cast<size_t>(e.screenHeight - 1 - y) * e.captureStride,
                            e.captureBits + static_cast<size_t>(2 * e.screenHeight - 1 - y) * e.captureStride,
                            e.captureStride);
      cmp.push_back(Ms(Counter() - t));
    }
    if (sink == 12345) std::printf(" ");  // keeps the comparisons
    const Stats cmpStats = Summarise(cmp);

    for (Scene s : {Scene::Static, Scene::Typing, Scene::Full}) {
      PaintDesktop(0);
      PumpMessages();
      Sleep(50);
      Bytes out;
      engine.CaptureKeyFrame(out);
      std::vector<double> times;
      double bytes = 0, sampling = 0, comparing = 0, encoding = 0;
      for (int i = 0; i < frames; ++i) {
        Change(s, i);
        const std::int64_t t = Counter();
        engine.CaptureDeltaFrame(out);
        times.push_back(Ms(Counter() - t));
        bytes += static_cast<double>(out.size());
        sampling += Ms(e.ticksSampling);
        comparing += Ms(e.ticksComparing);
        encoding += Ms(e.ticksEncoding);
      }
      const Stats st = Summarise(times);
      const double parts = std::max(1e-9, sampling + comparing + encoding);
      std::printf("%-7s %-7s %7.2fms %7.2fms %11.0f %6.0f%% %6.0f%% %6.0f%% %9.2f %9.1f\n", p.name, SceneName(s),
                  st.median, st.p95, bytes / frames, 100 * sampling / parts, 100 * comparing / parts,
                  100 * encoding / parts, st.median / std::max(1e-9, bltStats.median),
                  st.median / std::max(1e-9, cmpStats.median));
    }
    std::printf("%-7s memcmp over sampled rows: median %.3f ms; interval %d ms\n\n", p.name, cmpStats.median,
                p.intervalMs);
    engine.Destroy();
  }
  std::fflush(stdout);
  DestroyWindow(g_window);
  return 0;
}
