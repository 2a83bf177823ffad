// Screenshot cost for a screen-sized canvas: the print into a bitmap with the
// file bytes (CaptureWindowImage), and the PNG and JPEG encodings of them.
#include <windows.h>

#include <cstdio>

#include "framework/DibSection_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Scoped_win.h"
#include "screenshot/Screenshot_win.h"

using namespace korv;

namespace {

// Draws a 24-bit picture in memory, lets a child window hand it out through WM_PRINTCLIENT, and
// times ten captures, then ten encodings in each of two formats. The window procedure reaches the
// picture through gFrame, so main sets that handle before the first capture. Both encoders work on
// the bytes of the last capture.
constexpr int kW = 1920, kH = 1080;
// Borrowed from `frame` in main, which outlives the window that prints from it.
HDC gFrame = nullptr;

LRESULT CALLBACK CanvasProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PRINTCLIENT) {
    PaintCanvasFromFrame(reinterpret_cast<HDC>(wp), gFrame, kW, kH, nullptr);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

double Now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

}  // namespace

int main() {
  StartGdiPlus();
  const DibSection frame = DibSection::Make(kW, kH, 24, DibSection::Rows::BottomUp);
  gFrame = frame.dc();
  // A desktop-like picture: gradient background, a light window, text rows.
  unsigned char* p = frame.bits();
  // Rows are padded to whole 32-bit units: 1920 * 24 = 46080 bits gives 5760 bytes.
  const int stride = ((kW * 24 + 31) >> 5) << 2;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The rows lie bottom-up, so y = 0 goes to row 1079 in memory; the bytes of a pixel are
      // blue, green, red.
      unsigned char* px = p + (kH - 1 - y) * stride + x * 3;
      const bool window = x > 200 && x < 1400 && y > 100 && y < 900;
      // Reduces to x + y being a multiple of 7 in the first 14 of every 22 rows: x = 210, y = 112
      // is ink (8414 = 7 * 1202).
      const bool ink = window && (y % 22) < 14 && ((x * 31 + y * 17) % 7) == 0;
      px[0] = ink ? 0x20 : window ? 0xF4 : 0x80;
      px[1] = ink ? 0x20 : window ? 0xF4 : static_cast<unsigned char>(y * 255 / kH);
      px[2] = ink ? 0x20 : window ? 0xF4 : static_cast<unsigned char>(x * 255 / kW);
    }
  }

  WNDCLASSW wc{};
  wc.lpfnWndProc = CanvasProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"BenchCanvas";
  RegisterClassW(&wc);
  // Neither window has WS_VISIBLE, so nothing appears on the screen. Destroying the host destroys
  // the canvas too.
  HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND canvas = CreateWindowExW(0, L"BenchCanvas", L"", WS_CHILD, 0, 0, kW, kH, host, nullptr, nullptr, nullptr);

  const int rounds = 10;
  Bytes bmp;
  double t0 = Now();
  for (int i = 0; i < rounds; ++i) bmp = CaptureWindowImage(canvas);
  double capture = (Now() - t0) / rounds;
  t0 = Now();
  Bytes png;
  for (int i = 0; i < rounds; ++i) png = EncodeScreenshot(bmp, ScreenshotFormat::Png);
  double pngMs = (Now() - t0) / rounds;
  t0 = Now();
  Bytes jpg;
  for (int i = 0; i < rounds; ++i) jpg = EncodeScreenshot(bmp, ScreenshotFormat::Jpeg);
  double jpgMs = (Now() - t0) / rounds;

  std::printf("canvas %dx%d, %d rounds each\n", kW, kH, rounds);
  std::printf("CaptureWindowImage  %8.2f ms  %9zu bytes (BMP)\n", capture, bmp.size());
  std::printf("encode PNG          %8.2f ms  %9zu bytes\n", pngMs, png.size());
  std::printf("encode JPEG         %8.2f ms  %9zu bytes\n", jpgMs, jpg.size());
  DestroyWindow(host);
  return bmp.empty() || png.empty() || jpg.empty() ? 1 : 0;
}
