#include "framework/Window_win.h"

#include <commctrl.h>

#include <algorithm>

#include "framework/Controls_win.h"
#include "framework/Dpi_win.h"

namespace korv {
namespace {

void (*shutdownRoutine)() = nullptr;
// Per thread, because a window's messages arrive on the thread that creates it.
thread_local Window* creating = nullptr;
int shutdownCount = 0;

}  // namespace

static WNDPROC WindowProcForClasses() { return &Window::Proc; }

HINSTANCE ModuleInstance() { return GetModuleHandleW(nullptr); }

void InitFramework() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                           ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  RegisterControlClasses();
  UsePerMonitorDpi();
}

bool RegisterWindowClass(const wchar_t* className, HICON icon, HBRUSH background) {
  return RegisterWindowClass({className, icon, icon, background});
}

bool RegisterWindowClass(const WindowClassSpec& cls) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = cls.style;
  wc.lpfnWndProc = WindowProcForClasses();
  wc.hInstance = ModuleInstance();
  wc.hIcon = cls.icon;
  wc.hIconSm = cls.smallIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = cls.background;
  wc.lpszClassName = cls.name;
  if (RegisterClassExW(&wc)) return true;
  // A name already taken counts as success, but the first registration stays in force with its
  // icon, style and background.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The handle is detached before DestroyWindow, because the derived part of the object is already
// gone: the closing messages get the default answer, and OnFinalDestroy is not called on this
// path.
Window::~Window() {
  for (DpiFollower* f : followers_) f->window_ = nullptr;
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    HWND h = hwnd_;
    hwnd_ = nullptr;
    DestroyWindow(h);
  }
}

// Only windows whose procedure is Proc hold a Window pointer in their user data; elsewhere that
// slot may mean anything. A window of ours that has been subclassed also gives null.
Window* Window::FromHandle(HWND hwnd) {
  if (!hwnd || GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Window::Proc)) return nullptr;
  return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

int Window::CreationDpi(const WindowSpec& s) {
  if (!s.parent) return SystemDpi();
  const Window* parent = FromHandle(s.parent);
  return parent ? parent->dpi() : WindowDpi(s.parent);
}

// If either measure is CW_USEDEFAULT, both go to the system unscaled. A child gets its size scaled
// without a frame; a top-level window gets the frame for its DPI added around the scaled client
// area.
SIZE Window::OuterSize(const WindowSpec& s) {
  if (s.width == CW_USEDEFAULT || s.height == CW_USEDEFAULT) return {s.width, s.height};
  const int dpi = CreationDpi(s);
  if (s.style & WS_CHILD) return {ScaleForDpi(s.width, dpi), ScaleForDpi(s.height, dpi)};
  return OuterSizeForDpi(s.width, s.height, s.style, s.exStyle, s.menu != nullptr, dpi);
}

bool Window::Create(const WindowSpec& s) {
  if (hwnd_) return false;
  dpi_ = CreationDpi(s);
  const SIZE size = OuterSize(s);
  int x = s.x, y = s.y;
  if ((s.style & WS_CHILD) && x != CW_USEDEFAULT) {
    x = Scale(x);
    y = Scale(y);
  }
  // The object is attached on the first message the window gets
  // (WM_GETMINMAXINFO comes before WM_NCCREATE), so every message reaches
  // HandleMessage, WM_CREATE included.
  Window* outer = creating;
  creating = this;
  HWND h = CreateWindowExW(s.exStyle, s.className, s.title, s.style, x, y, size.cx, size.cy, s.parent, s.menu,
                           ModuleInstance(), this);
  // If creation fails before any message arrives, Proc has not emptied the slot; without this, the
  // next window on the thread would be attached to this object.
  creating = outer;
  if (!h) return false;
  hwnd_ = h;
  // A top-level window may have come up on a monitor of another DPI.
  if (!(s.style & WS_CHILD)) ApplyDpi(WindowDpi(h), nullptr);
  return true;
}

// Without `place`, a top-level window keeps its corner and its client area is scaled: 400x300 laid
// out at 96 DPI becomes 600x450 at 144, plus the frame for 144.
void Window::ApplyDpi(int dpi, const RECT* place) {
  if (!hwnd_) return;
  const int old = dpi_;
  if (dpi == old && !place) return;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  RECT r{};
  if (place) {
    r = *place;
  } else if (!(style & WS_CHILD)) {
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    RECT client{};
    GetWindowRect(hwnd_, &r);
    GetClientRect(hwnd_, &client);
    const SIZE frame = FrameSizeForDpi(style, exStyle, GetMenu(hwnd_) != nullptr, dpi);
    r.right = r.left + MulDivRound(client.right, dpi, old) + frame.cx;
    r.bottom = r.top + MulDivRound(client.bottom, dpi, old) + frame.cy;
  }
  // Set before the followers and SetWindowPos run, so a WM_SIZE handler called from there already
  // scales with the new DPI.
  dpi_ = dpi;
  if (dpi != old) {
    // A follower must not add or remove followers from its ApplyDpi, as that would invalidate this
    // loop.
    for (DpiFollower* f : followers_) f->ApplyDpi(dpi);
  }
  // A child's place is its parent's layout.
  if (!(style & WS_CHILD) || place)
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (dpi != old) OnDpiChanged();
}

DpiFollower::~DpiFollower() {
  if (window_) std::erase(window_->followers_, this);
}

// The first owner found stays; later calls do nothing. With a window that is not ours the follower
// stays unattached and gets no DPI changes.
void DpiFollower::Follow(HWND owner) {
  if (window_) return;
  window_ = Window::FromHandle(owner);
  if (window_) window_->followers_.push_back(this);
}

int DpiFollower::DpiOf(HWND owner) {
  const Window* w = Window::FromHandle(owner);
  return w ? w->dpi() : WindowDpi(owner);
}

LRESULT CALLBACK Window::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self && creating) {
    self = creating;
    // Emptied at once, so child windows made while this window handles WM_CREATE are not attached
    // to the same object.
    creating = nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  // Create has no handle until CreateWindowExW returns, yet Default needs one for the messages
  // sent before that.
  if (!self->hwnd_) self->hwnd_ = hwnd;
  LRESULT r = 0;
  // The controls follow the window to a monitor of another DPI: the window's
  // handler sees OnDpiChanged once they have.
  if (msg == WM_DPICHANGED || msg == WM_DPICHANGED_AFTERPARENT) {
    try {
      if (msg == WM_DPICHANGED) {
        self->ApplyDpi(HIWORD(wp), reinterpret_cast<const RECT*>(lp));
      } else {
        self->ApplyDpi(WindowDpi(hwnd), nullptr);
      }
    } catch (...) {
    }
    return 0;
  }
  try {
    r = self->HandleMessage(msg, wp, lp);
  } catch (...) {
    r = DefWindowProcW(hwnd, msg, wp, lp);
  }
  // The object is still used after HandleMessage here, so a handler must not delete it on
  // WM_NCDESTROY. Nothing touches it after OnFinalDestroy.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    try {
      self->OnFinalDestroy();
    } catch (...) {
    }
  }
  return r;
}

LRESULT Window::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) { return Default(msg, wp, lp); }

int RunMessageLoop(bool dialogKeys) {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    HWND active = dialogKeys ? GetActiveWindow() : nullptr;
    // A message used for dialog navigation must not be dispatched a second time.
    if (active && IsDialogMessageW(active, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return static_cast<int>(m.wParam);
}

void RegisterShutdownRoutine(void (*routine)()) { shutdownRoutine = routine; }

void RunShutdownRoutine() {
  if (shutdownCount > 0 || !shutdownRoutine) return;
  // Counted before the call, so a routine that ends up here again does not run twice. With no
  // routine registered nothing is counted, and one registered later can still run.
  ++shutdownCount;
  shutdownRoutine();
}

int shutdownRuns() { return shutdownCount; }
void ResetShutdownForTests() { shutdownCount = 0; }

}  // namespace korv
