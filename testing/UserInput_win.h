#pragma once
// Keys and clicks injected with SendInput, as a user's keyboard and mouse
// would give them.
#include <windows.h>

#include <functional>

namespace korv::test {

// One key press or release.
void Key(WORD vk, bool down);

// Holds the key down until `done` or `timeoutMs`; true when `done` came. A
// poll only counts a key that is down when it looks.
bool PressUntil(WORD vk, const std::function<bool()>& done, DWORD timeoutMs = 10000);

// The three inputs of a press at a screen point: move there, button down,
// button up; sent one at a time by the caller, with its own pauses.
struct MousePress {
  INPUT move, down, up;
};
MousePress MousePressAt(int x, int y, bool right = false);
// Sends one of them.
void Send(INPUT input);

// A left click at a screen point.
void ClickAt(int x, int y);

// A focused window of the test's own, off the screen (no capture sees it),
// so that injected keys reach this process: Wine updates the key state that
// GetAsyncKeyState reads only for input a window takes. Under Wine without a
// window manager, destroying the focused window and making a new one can
// leave the next injected keys waiting forever; keep one where tests follow
// each other.
class FocusWindow {
 public:
  FocusWindow();
  ~FocusWindow();
  FocusWindow(const FocusWindow&) = delete;
  FocusWindow& operator=(const FocusWindow&) = delete;

  void Take();

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace korv::test
