/*
 * Gives tests a child window whose procedure tallies messages per window handle in one static map,
 * which Count reads. Canvases share a host window that is made on first use. Creating, resizing,
 * repainting and destroying a canvas end with PumpMessages, so queued messages can be handled
 * before a test looks.
 */
#include "testing/TestCanvas_win.h"

#include <map>

#include "testing/MessagePump_win.h"

namespace korv::test {
namespace {

std::map<HWND, std::map<UINT, int>>& Counts() {
  static std::map<HWND, std::map<UINT, int>> counts;
  return counts;
}

LRESULT CALLBACK CanvasOwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages sent during CreateWindowExW land here before hwnd_ is set, so the tally is keyed by
  // handle, not by object. New entries start at zero.
  Counts()[hwnd][message]++;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t kClass[] = L"KorvTestCanvas";

void RegisterCanvasClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = CanvasOwnProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  done = true;
}

// Canvases are children of one host window that lives as long as the process:
// destroying a top-level window under Wine without a window manager waits for
// the X server for two seconds.
HWND Host() {
  static HWND host = nullptr;
  if (!host) {
    RegisterCanvasClass();
    host = CreateWindowExW(0, kClass, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    UpdateWindow(host);
    PumpMessages();
  }
  return host;
}

}  // namespace

TestCanvas::TestCanvas(int width, int height, int x, int y) {
  // Host() is evaluated before the call, so the class is registered by the time kClass is looked
  // up.
  hwnd_ = CreateWindowExW(0, kClass, L"canvas", WS_CHILD | WS_VISIBLE, x, y, width, height, Host(), nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  UpdateWindow(hwnd_);
  PumpMessages();
}

TestCanvas::~TestCanvas() {
  DestroyWindow(hwnd_);
  // Erased after DestroyWindow, whose WM_DESTROY and WM_NCDESTROY would otherwise recreate the
  // entry. Windows can reuse a handle, and a leftover tally would then count towards a later
  // canvas.
  Counts().erase(hwnd_);
  PumpMessages();
}

int TestCanvas::Count(UINT message) const {
  auto it = Counts().find(hwnd_);
  if (it == Counts().end()) return 0;
  auto m = it->second.find(message);
  return m == it->second.end() ? 0 : m->second;
}

void TestCanvas::Resize(int width, int height) {
  SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpMessages();
}

void TestCanvas::Repaint() {
  // FALSE leaves the background unerased, so earlier pixels stay until something paints over them.
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateWindow(hwnd_);
  PumpMessages();
}

WNDPROC TestCanvas::OriginalProc() { return CanvasOwnProc; }

}  // namespace korv::test
