/*
 * Shows a borderless top-most square that takes no activation and repaints it in whatever colour
 * is set. The window finds its object through a pointer stored in the window itself, so the object
 * must stay at one address.
 */
#include "testing/ColourProbe_win.h"

#include "framework/Scoped_win.h"

namespace korv::test {

ColourProbe::ColourProbe(int x, int y, int size, COLORREF colour) : colour_(colour) {
  // A class name can be registered only once, so all probes share this.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KorvTestProbe";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"KorvTestProbe", L"", WS_POPUP, x,
                          y, size, size, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Messages sent during creation find no pointer yet, which the paint code allows for.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd_);
}

ColourProbe::~ColourProbe() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void ColourProbe::Set(COLORREF colour) {
  colour_ = colour;
  InvalidateRect(hwnd_, nullptr, TRUE);
  // Paints at once, without waiting for a message loop.
  UpdateWindow(hwnd_);
  GdiFlush();
}

LRESULT CALLBACK ColourProbe::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    auto* self = reinterpret_cast<ColourProbe*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    ScopedBrush brush(CreateSolidBrush(self ? self->colour_ : RGB(0, 0, 0)));
    FillRect(dc, &rc, brush.get());
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Painting covers the whole client area, so skipping the erase avoids a flash.
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace korv::test
