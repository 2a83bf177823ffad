#pragma once
// Helpers for tests that drive windows in-process under Wine.
#include <windows.h>

#include <functional>
#include <string>

namespace korv::test {

// Runs `action` from a thread timer, so that it also runs inside a modal
// loop (message box, pop-up menu, modal window) that the test enters
// afterwards. The action returns false while what it waits for is not there
// yet; it is then tried again, a bounded number of times. One at a time.
struct Pending {
  std::function<bool()> action;
  int triesLeft = 0;
};
inline Pending& PendingAction() {
  static Pending p;
  return p;
}

inline void CALLBACK RunPendingAction(HWND, UINT, UINT_PTR id, DWORD) {
  Pending& p = PendingAction();
  if (!p.action) {
    KillTimer(nullptr, id);
    return;
  }
  bool done = p.action() || --p.triesLeft <= 0;
  if (done) {
    KillTimer(nullptr, id);
    p.action = nullptr;
  }
}

inline void RunSoon(std::function<bool()> action, int tries = 200) {
  PendingAction() = {std::move(action), tries};
  SetTimer(nullptr, 0, 50, RunPendingAction);
}

// Lets queued messages run until `done` holds or a generous bound passes
// (a guard against hangs, not a measurement).
inline bool PumpUntil(const std::function<bool()>& done, int maxRounds = 400) {
  for (int i = 0; i < maxRounds; ++i) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

inline std::wstring TextOf(HWND h) {
  wchar_t buf[1024] = {};
  GetWindowTextW(h, buf, 1023);
  return buf;
}

struct BoxSearch {
  const wchar_t* caption;
  HWND found;
};

inline BOOL CALLBACK MatchMessageBox(HWND h, LPARAM lp) {
  auto* c = reinterpret_cast<BoxSearch*>(lp);
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 63);
  if (std::wstring(cls) == L"#32770" && TextOf(h) == c->caption) {
    c->found = h;
    return FALSE;
  }
  return TRUE;
}

// The message box shown by this thread with the given caption, or null.
inline HWND FindMessageBox(const wchar_t* caption) {
  BoxSearch s{caption, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), MatchMessageBox, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// The text of a message box (its static control has id 0xFFFF).
inline std::wstring MessageBoxText(HWND box) { return TextOf(GetDlgItem(box, 0xFFFF)); }

// Injects one key press or release, as a user's keyboard would.
inline void Key(WORD vk, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof(INPUT));
}

// F10 is the menu key: left to DefWindowProc, its release starts a menu loop
// that waits for a key the tests never send.
inline LRESULT CALLBACK SwallowSystemKeys(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR) return 0;
  return DefWindowProcW(h, msg, wp, lp);
}

// A focused window of the test's own, so that injected keys reach this
// process.
class FocusWindow {
 public:
  FocusWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SwallowSystemKeys;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KorvTestFocus";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"focus", WS_POPUP | WS_VISIBLE, 10, 10, 120, 60, nullptr,
                            nullptr, wc.hInstance, nullptr);
    Take();
  }
  ~FocusWindow() { DestroyWindow(hwnd_); }
  FocusWindow(const FocusWindow&) = delete;
  FocusWindow& operator=(const FocusWindow&) = delete;

  void Take() {
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    PumpUntil([] { return false; }, 20);
  }

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace korv::test
