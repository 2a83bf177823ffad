/*
 * Copies pixels from a device context into vectors of 0x00RRGGBB values, for the whole screen, a
 * window's rectangle, a client area or one point. The grabs fill in width and height before
 * copying, so a picture whose section could not be made has a size but no pixels.
 */
#include "testing/ScreenCapture_win.h"

#include "framework/DibSection_win.h"
#include "framework/Scoped_win.h"

namespace korv::test {
namespace {

// Copies a rectangle of `source` into a 32-bit top-down section.
std::vector<std::uint32_t> Copy(HDC source, int x, int y, int width, int height) {
  const DibSection section = DibSection::Make(width, height, 32, DibSection::Rows::TopDown, nullptr, 0, source);
  if (!section) return {};
  BitBlt(section.dc(), 0, 0, width, height, source, x, y, SRCCOPY);
  // GDI may batch the blit; without the flush the bits could be read before it has run.
  GdiFlush();
  const auto* px = reinterpret_cast<const std::uint32_t*>(section.bits());
  std::vector<std::uint32_t> out(px, px + static_cast<std::size_t>(width) * height);
  // The fourth byte is not colour; clearing it lets pictures be compared value by value.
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
  // A window wholly off the screen gives a 0x0 picture.
  if (IsRectEmpty(&r)) return p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  ScopedWindowDC dc(nullptr);
  p.pixels = Copy(dc.get(), r.left, r.top, p.width, p.height);
  return p;
}

std::uint32_t ScreenPixel(int x, int y) { return CanvasPixel(nullptr, x, y); }

std::uint32_t CanvasPixel(HWND window, int x, int y) {
  ScopedWindowDC dc(window);
  const std::vector<std::uint32_t> px = Copy(dc.get(), x, y, 1, 1);
  // 0, which is also black, when the section could not be made.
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
