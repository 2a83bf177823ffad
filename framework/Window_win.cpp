#include "framework/Window_win.h"

#include <commctrl.h>

#include "framework/Controls_win.h"

namespace korv {
namespace {

void (*shutdownRoutine)() = nullptr;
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
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

Window::~Window() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    HWND h = hwnd_;
    hwnd_ = nullptr;
    DestroyWindow(h);
  }
}

bool Window::Create(const WindowSpec& s) {
  if (hwnd_) return false;
  // The object is attached on the first message the window gets
  // (WM_GETMINMAXINFO comes before WM_NCCREATE), so every message reaches
  // HandleMessage, WM_CREATE included.
  Window* outer = creating;
  creating = this;
  HWND h = CreateWindowExW(s.exStyle, s.className, s.title, s.style, s.x, s.y, s.width, s.height, s.parent,
                           s.menu, ModuleInstance(), this);
  creating = outer;
  if (!h) return false;
  hwnd_ = h;
  return true;
}


LRESULT CALLBACK Window::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self && creating) {
    self = creating;
    creating = nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (!self->hwnd_) self->hwnd_ = hwnd;
  LRESULT r = 0;
  try {
    r = self->HandleMessage(msg, wp, lp);
  } catch (...) {
    r = DefWindowProcW(hwnd, msg, wp, lp);
  }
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
    if (active && IsDialogMessageW(active, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return static_cast<int>(m.wParam);
}

bool PumpPendingMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return true;
}

void WaitPumpingMessages(HANDLE object) {
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) return;
    if (!PumpPendingMessages()) {
      WaitForSingleObject(object, INFINITE);
      return;
    }
  }
}

void RegisterShutdownRoutine(void (*routine)()) { shutdownRoutine = routine; }

void RunShutdownRoutine() {
  if (shutdownCount > 0 || !shutdownRoutine) return;
  ++shutdownCount;
  shutdownRoutine();
}

int shutdownRuns() { return shutdownCount; }
void ResetShutdownForTests() { shutdownCount = 0; }

}  // namespace korv
