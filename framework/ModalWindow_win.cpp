/*
 * Runs a window modally: RunModal creates it, disables the owner and stays in RunModalLoop until
 * the window is gone or WM_QUIT arrives. WM_CLOSE leads to EndModal, whose DestroyWindow lets the
 * loop finish. A second RunModal during a run returns at once.
 */
#include "framework/ModalWindow_win.h"

namespace korv {

std::optional<int> RunModalLoop(const Window& window) {
  MSG m;
  while (window.hwnd()) {
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    // GetMessageW returns -1 on failure; the loop then ends without a quit code, and RunModal
    // closes the window that is still open.
    if (got < 0) break;
    if (got == 0) return static_cast<int>(m.wParam);
    if (IsDialogMessageW(window.hwnd(), &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return std::nullopt;
}

void ModalWindow::RunModal(HWND owner, WindowSpec layout) {
  if (running_) return;
  owner_ = owner;
  layout.parent = owner;
  if (!Create(layout)) return;
  running_ = true;
  OnCreate();
  if (owner_) EnableWindow(owner_, FALSE);
  ShowWindow(hwnd(), SW_SHOW);
  UpdateWindow(hwnd());

  const std::optional<int> quit = RunModalLoop(*this);
  // The window still exists here only when a quit or a failed GetMessageW ended the loop.
  if (hwnd()) EndModal();
  if (owner_) {
    EnableWindow(owner_, TRUE);
    if (IsWindowVisible(owner_)) SetActiveWindow(owner_);
  }
  running_ = false;
  if (quit) PostQuitMessage(*quit);
}

void ModalWindow::RunCentred(HWND owner, const wchar_t* className, const wchar_t* title, int width, int height) {
  RegisterWindowClass(className);
  WindowSpec layout;
  layout.className = className;
  layout.title = title;
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  layout.width = width;
  layout.height = height;
  layout.parent = owner;
  const SIZE size = OuterSize(layout);
  RECT r{};
  if (owner && IsWindowVisible(owner)) {
    GetWindowRect(owner, &r);
  } else {
    r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  // With an owner from 100 to 500 and a window 200 wide, x is 100 + (400 - 200) / 2 = 200.
  layout.x = r.left + (r.right - r.left - size.cx) / 2;
  layout.y = r.top + (r.bottom - r.top - size.cy) / 2;
  RunModal(owner, layout);
}

void ModalWindow::EndModal() {
  if (owner_) EnableWindow(owner_, TRUE);
  if (hwnd()) DestroyWindow(hwnd());
}

LRESULT ModalWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    EndModal();
    return 0;
  }
  return Default(msg, wp, lp);
}

}  // namespace korv
