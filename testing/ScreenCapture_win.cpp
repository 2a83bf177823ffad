/*
 * Copies pixels from a screen or window DC into vectors of 0xRRGGBB values, row by row from the
 * top. The grabbing functions choose the DC and the rectangle, and Copy does the transfer for all
 * of them.
 */
#include "testing/ScreenCapture_win.h"

#include "framework/Scoped_win.h"

namespace korv::test {
namespace {

// Copies a rectangle of `source` into a 32-bit top-down section.
std::vector<std::uint32_t> Copy(HDC source, int x, int y, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the section top-down, so the first pixel is the top left one.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  ScopedBitmap section(CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  ScopedMemoryDC mem(CreateCompatibleDC(source));
  if (!section || !mem) return {};
  {
    ScopedSelect select(mem.get(), section.get());
    BitBlt(mem.get(), 0, 0, width, height, source, x, y, SRCCOPY);
    // GDI may batch the blit, so it must be flushed before the bits are read directly.
    GdiFlush();
  }
  const auto* px = static_cast<const std::uint32_t*>(bits);
  // Rows of 32-bit pixels have no padding, so the picture is one run. The copy is needed because
  // the bits go away with the section.
  std::vector<std::uint32_t> out(px, px + static_cast<std::size_t>(width) * height);
  // Clears the unused top byte, which would spoil comparisons with 0xRRGGBB.
  for (std::uint32_t& v : out) v &= 0xFFFFFF;
  return out;
}

}  // namespace

ScreenPicture GrabScreen() {
  ScreenPicture p;
  p.width = GetSystemMetrics(SM_CXSCREEN);
  p.height = GetSystemMetrics(SM_CYSCREEN);
  ScopedWindowDC screen(nullptr);
  p.pixels = Copy(screen.get(), 0, 0, p.width, p.height);
  return p;
}

ScreenPicture GrabWindow(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  IntersectRect(&r, &r, &screen);
  ScreenPicture p;
  // A window wholly off the screen gives a picture of size 0.
  if (IsRectEmpty(&r)) return p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  ScopedWindowDC dc(nullptr);
  p.pixels = Copy(dc.get(), r.left, r.top, p.width, p.height);
  return p;
}

// A null window selects the screen's DC, where client and screen coordinates are the same.
std::uint32_t ScreenPixel(int x, int y) { return CanvasPixel(nullptr, x, y); }

std::uint32_t CanvasPixel(HWND window, int x, int y) {
  ScopedWindowDC dc(window);
  const std::vector<std::uint32_t> px = Copy(dc.get(), x, y, 1, 1);
  // A failed copy reads as 0, the same as black.
  return px.empty() ? 0 : px[0];
}

ScreenPicture GrabClientArea(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  ScreenPicture p;
  p.width = r.right;
  p.height = r.bottom;
  ScopedWindowDC dc(window);
  p.pixels = Copy(dc.get(), 0, 0, p.width, p.height);
  return p;
}

}  // namespace korv::test
