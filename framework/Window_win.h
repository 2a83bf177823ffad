#pragma once
// Top-level and child windows of our own classes, with one message handler
// per window object. Nothing thrown inside a handler leaves the window
// procedure: it is caught there and the message gets the default answer.
#include <windows.h>

namespace korv {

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

 protected:
  virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd_, msg, wp, lp); }
  // Called after WM_NCDESTROY; hwnd() is already null.
  virtual void OnFinalDestroy() {}

 private:
  HWND hwnd_ = nullptr;
};

// Runs until WM_QUIT; returns its exit code. With dialogKeys, Tab, Enter and
// Esc move between and press the controls of the active window.
int RunMessageLoop(bool dialogKeys = true);

// Lets the messages already queued run (the handler that calls this can be
// re-entered). Leaves a WM_QUIT it meets in the queue and returns false then.
bool PumpPendingMessages();

// Waits for a kernel object (a thread, an event) while the thread's messages
// keep running, so the caller can be re-entered. After a WM_QUIT it waits
// without running messages, the quit left for the outer loop.
void WaitPumpingMessages(HANDLE object);

// The routine the framework runs once while it shuts down, after the
// message loop has ended (or when the session ends).
void RegisterShutdownRoutine(void (*routine)());
void RunShutdownRoutine();  // runs the registered routine at most once
int shutdownRuns();          // how often it has run (0 or 1)
void ResetShutdownForTests();

HINSTANCE ModuleInstance();

}  // namespace korv
