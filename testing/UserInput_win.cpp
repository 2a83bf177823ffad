/*
 * Injects keys and mouse events through SendInput and pumps messages between them, so that this
 * thread's windows can handle them in time. Injected keys go to whichever window has the focus, so
 * a test that needs them in its own process makes a FocusWindow first.
 */
#include "testing/UserInput_win.h"

#include "testing/MessagePump_win.h"

namespace korv::test {
namespace {

// F10 is the menu key: left to DefWindowProc, its release starts a menu loop
// that waits for a key the tests never send.
LRESULT CALLBACK SwallowSystemKeys(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR) return 0;
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void Key(WORD vk, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof(INPUT));
}

bool PressUntil(WORD vk, const std::function<bool()>& done, DWORD timeoutMs) {
  Key(vk, true);
  const bool ok = WaitFor(done, timeoutMs);
  // Released after a timeout too, or the key would stay down for whatever runs next.
  Key(vk, false);
  PumpFor(100);
  return ok;
}

MousePress MousePressAt(int x, int y, bool right) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT at{};
  at.type = INPUT_MOUSE;
  // Absolute mouse coordinates span the screen as 0 to 65535; adding half the width rounds the
  // division. At 1920 wide, x = 960 gives 32768.
  at.mi.dx = (x * 65536 + w / 2) / w;
  at.mi.dy = (y * 65536 + h / 2) / h;
  MousePress p{at, at, at};
  p.move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  p.down.mi.dwFlags = (right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN) | MOUSEEVENTF_ABSOLUTE;
  p.up.mi.dwFlags = (right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP) | MOUSEEVENTF_ABSOLUTE;
  return p;
}

void Send(INPUT input) { SendInput(1, &input, sizeof(INPUT)); }

void ClickAt(int x, int y) {
  const MousePress p = MousePressAt(x, y);
  Send(p.move);
  PumpFor(100);
  Send(p.down);
  PumpFor(80);
  // Nothing is pumped after this, so a caller whose own window is clicked must pump before it
  // looks at the result.
  Send(p.up);
}

FocusWindow::FocusWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = SwallowSystemKeys;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KorvTestFocus";
  // Fails harmlessly for a second FocusWindow: the class from the first is still registered and is
  // found by name.
  RegisterClassW(&wc);
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"focus", WS_POPUP | WS_VISIBLE, -3000, -3000, 100,
                          100, nullptr, nullptr, wc.hInstance, nullptr);
  Take();
}

FocusWindow::~FocusWindow() { DestroyWindow(hwnd_); }

void FocusWindow::Take() {
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
  PumpUntil([] { return false; }, 20);
}

}  // namespace korv::test
