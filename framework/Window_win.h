#pragma once
// Top-level and child windows of our own classes, with one message handler
// per window object. Nothing thrown inside a handler leaves the window
// procedure: it is caught there and the message gets the default answer.
#include <windows.h>

#include <vector>

#include "base/DpiScale.h"

namespace korv {

class DpiFollower;

// Common controls, our own control classes (picture box, canvas). Safe to
// call more than once.
void InitFramework();

// Registers a class whose windows dispatch to Window::HandleMessage.
// Registering the same name twice is not an error.
bool RegisterWindowClass(const wchar_t* className, HICON icon = nullptr,
                         HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));

// The same with the class's own style, small icon and background.
struct WindowClassSpec {
  const wchar_t* name = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;  // null: the system takes the small image of `icon`
  HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // null: the window erases nothing
  UINT style = CS_DBLCLKS;
};
bool RegisterWindowClass(const WindowClassSpec& cls);

// Sizes are designed at 96 DPI and scaled to the window's DPI: the client
// area of a top-level window (the frame is the system's), the place and size
// of a child. A top-level window's x, y are screen positions, not scaled.
struct WindowSpec {
  const wchar_t* className = nullptr;
  const wchar_t* title = L"";
  DWORD style = WS_OVERLAPPEDWINDOW;
  DWORD exStyle = 0;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  int width = CW_USEDEFAULT, height = CW_USEDEFAULT;  // outer size
  HWND parent = nullptr;
  HMENU menu = nullptr;
};

class Window {
 public:
  Window() = default;
  virtual ~Window();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The class must have been registered with RegisterWindowClass.
  bool Create(const WindowSpec& layout);
  HWND hwnd() const { return hwnd_; }

  // The DPI the window is laid out for; it follows WM_DPICHANGED.
  int dpi() const { return dpi_; }
  // A designed length at the window's DPI.
  int Scale(int designed) const { return ScaleForDpi(designed, dpi_); }

  // The object of one of our windows; null for any other window.
  static Window* FromHandle(HWND hwnd);
  // The DPI a window made from `layout` starts with: its parent's, else the system's.
  static int CreationDpi(const WindowSpec& layout);
  // The outer size Create gives a window made from `layout`.
  static SIZE OuterSize(const WindowSpec& layout);

 protected:
  virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd_, msg, wp, lp); }
  // Called after WM_NCDESTROY; hwnd() is already null.
  virtual void OnFinalDestroy() {}
  // Called when the window has moved to a new DPI, after the control sets and
  // toolbars in it have followed and the window has its new place: what the
  // window lays out itself at run time goes here.
  virtual void OnDpiChanged() {}

 private:
  friend class DpiFollower;
  // Rescales the followers, then takes `place` (outer, screen coordinates),
  // or the old client size scaled when it is null.
  void ApplyDpi(int dpi, const RECT* place);

  HWND hwnd_ = nullptr;
  int dpi_ = kDesignDpi;
  std::vector<DpiFollower*> followers_;
};

// What is laid out inside one of our windows from designed pixels (a control
// set, a toolbar) and lays itself out again when that window's DPI changes.
class DpiFollower {
 public:
  DpiFollower(const DpiFollower&) = delete;
  DpiFollower& operator=(const DpiFollower&) = delete;

 protected:
  DpiFollower() = default;
  ~DpiFollower();
  // Follows `owner` from now on when it is one of our windows; at most one owner.
  void Follow(HWND owner);
  // `owner`'s DPI: the one its window object lays it out for, or the one
  // Windows gives it.
  static int DpiOf(HWND owner);
  virtual void ApplyDpi(int dpi) = 0;

 private:
  friend class Window;
  Window* window_ = nullptr;
};

// Runs until WM_QUIT; returns its exit code. With dialogKeys, Tab, Enter and
// Esc move between and press the controls of the active window.
int RunMessageLoop(bool dialogKeys = true);

// The routine the framework runs once while it shuts down, after the
// message loop has ended (or when the session ends).
void RegisterShutdownRoutine(void (*routine)());
void RunShutdownRoutine();  // runs the registered routine at most once
int shutdownRuns();          // how often it has run (0 or 1)
void ResetShutdownForTests();

HINSTANCE ModuleInstance();

}  // namespace korv
