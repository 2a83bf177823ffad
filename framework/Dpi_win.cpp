#include "framework/Dpi_win.h"

#include <mutex>
#include <vector>

#include "framework/Scoped_win.h"

namespace korv {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using SetThreadContextFn = HANDLE(WINAPI*)(HANDLE);

template <class Fn>
Fn User32(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// DPI_AWARENESS_CONTEXT values; the SDK's names need a newer _WIN32_WINNT.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));

}  // namespace

int SystemDpi() {
  // Fixed until the user signs in again: Windows asks for that when it changes.
  static const int dpi = [] {
    const ScopedWindowDC screen(nullptr);
    const int d = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
    return d > 0 ? d : kDesignDpi;
  }();
  return dpi;
}

int WindowDpi(HWND hwnd) {
  static const auto getDpiForWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow && hwnd) {
    if (const UINT d = getDpiForWindow(hwnd)) return static_cast<int>(d);
  }
  return SystemDpi();
}

void UsePerMonitorDpi() {
  static const auto setContext = User32<SetThreadContextFn>("SetThreadDpiAwarenessContext");
  if (!setContext) return;
  // Version 2 (Windows 10 1703) also scales the frames and the common controls.
  if (!setContext(kPerMonitorAwareV2)) setContext(kPerMonitorAware);
}

SIZE FrameSizeForDpi(DWORD style, DWORD exStyle, bool menu, int dpi) {
  static const auto adjustForDpi = User32<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  RECT r{0, 0, 0, 0};
  if (adjustForDpi) {
    adjustForDpi(&r, style, menu, exStyle, static_cast<UINT>(dpi));
    return {r.right - r.left, r.bottom - r.top};
  }
  // Only the system's metrics: the frame at another DPI in proportion.
  AdjustWindowRectEx(&r, style, menu, exStyle);
  return {MulDivRound(r.right - r.left, dpi, SystemDpi()), MulDivRound(r.bottom - r.top, dpi, SystemDpi())};
}

SIZE OuterSizeForDpi(int designedWidth, int designedHeight, DWORD style, DWORD exStyle, bool menu, int dpi) {
  if (dpi == kDesignDpi) return {designedWidth, designedHeight};
  const SIZE frame96 = FrameSizeForDpi(style, exStyle, menu, kDesignDpi);
  const SIZE frame = FrameSizeForDpi(style, exStyle, menu, dpi);
  return {ScaleForDpi(designedWidth - frame96.cx, dpi) + frame.cx,
          ScaleForDpi(designedHeight - frame96.cy, dpi) + frame.cy};
}

namespace {

// Font heights scale rounding toward zero: a text never grows faster than
// the designed box around it.
LONG FontHeightForDpi(LONG designed, int dpi) {
  return static_cast<LONG>(static_cast<long long>(designed) * dpi / kDesignDpi);
}

// The stock font's height at 96 DPI. Some Windows versions make it for the
// system DPI, others keep the 96-DPI one: a height that would come back
// below 9 pixels is taken as not scaled.
LONG GuiFontHeight96(LONG stockHeight) {
  if (SystemDpi() == kDesignDpi) return stockHeight;
  const LONG back = MulDivRound(stockHeight, kDesignDpi, SystemDpi());
  return back > -9 && back < 9 ? stockHeight : back;
}

}  // namespace

HFONT CreateFontForDpi(LOGFONTW designed, int dpi) {
  designed.lfHeight = FontHeightForDpi(designed.lfHeight, dpi);
  designed.lfWidth = FontHeightForDpi(designed.lfWidth, dpi);
  return CreateFontIndirectW(&designed);
}

HFONT GuiFont(int dpi) {
  auto* stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTW lf{};
  GetObjectW(stock, sizeof lf, &lf);
  const LONG height = FontHeightForDpi(GuiFontHeight96(lf.lfHeight), dpi);
  if (height == lf.lfHeight) return stock;
  // Never freed: controls of any window may hold them until the process ends.
  struct Made {
    LONG height;
    HFONT font;
  };
  static std::mutex lock;
  static std::vector<Made> made;
  std::lock_guard<std::mutex> guard(lock);
  for (const Made& m : made) {
    if (m.height == height) return m.font;
  }
  lf.lfHeight = height;
  lf.lfWidth = 0;
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return stock;
  made.push_back({height, font});
  return font;
}

}  // namespace korv
