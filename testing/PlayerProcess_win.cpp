/*
 * Drives a player in another process by sending its windows the messages that clicks, keys and
 * menu choices would cause, and reads its state back the same way. Start must come first, then a
 * successful WaitReady, because that fills in the window handles the other methods send to.
 * Toolbar texts and pictures go through helpers that need the process handle as well, and colours
 * are read from the screen itself.
 */
#include "testing/PlayerProcess_win.h"

#include <commctrl.h>

#include "testing/MessagePump_win.h"
#include "testing/RemoteToolbar_win.h"
#include "testing/ScreenCapture_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"

namespace korv::test {

PlayerProcess::~PlayerProcess() {
  const HANDLE h = process.pi.hProcess;
  if (h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT) {
    // Posted rather than sent, so a player that hangs cannot block the test here.
    if (main) PostMessageW(main, WM_COMMAND, ids_.exitCommand, 0);
    if (WaitForSingleObject(h, 10000) == WAIT_TIMEOUT) {
      TerminateProcess(h, 99);
      // TerminateProcess returns before the process is gone, and Windows does not delete the file
      // of a running program, so the removal below needs this wait.
      WaitForSingleObject(h, 10000);
    }
  }
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!exe.empty()) std::filesystem::remove(exe, ec);
}

bool PlayerProcess::Start(const std::filesystem::path& path) {
  exe = path;
  return process.Start(exe.wstring());
}

// Finds the two top-level windows by process id and class, then their children, which are looked
// up once. It fails if either window stays away for the default bound of WaitFor or if a child is
// absent.
bool PlayerProcess::WaitReady() {
  const DWORD pid = process.pid();
  const bool ok = WaitFor([&] {
    main = FindTopLevel(pid, L"", ids_.mainClass);
    control = FindTopLevel(pid, L"", ids_.controlClass);
    return main && control;
  });
  if (!ok) return false;
  toolbar = FindWindowExW(control, nullptr, TOOLBARCLASSNAMEW, nullptr);
  controlBar = GetDlgItem(control, ids_.controlBarId);
  canvas = GetDlgItem(main, ids_.canvasId);
  return toolbar && controlBar && canvas;
}

LRESULT PlayerProcess::QueryValue(WPARAM query) const {
  DWORD_PTR r = static_cast<DWORD_PTR>(-1);
  SendMessageTimeoutW(main, ids_.queryMessage, query, 0, SMTO_ABORTIFHUNG, 5000, &r);
  return static_cast<LRESULT>(r);
}

void PlayerProcess::Menu(std::uint16_t command) const { SendMessageW(main, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

void PlayerProcess::Tool(std::uint16_t command) const {
  // Has the form of a button's own notification: the command id with BN_CLICKED, and the sender's
  // handle in lParam.
  SendMessageW(control, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(toolbar));
}

void PlayerProcess::ClickCheckTool(std::uint16_t command) const {
  // TB_CHECKBUTTON changes the state without notifying the parent, so the command has to follow.
  // The order matters: a handler that reads the button must find the new state.
  SendMessageW(toolbar, TB_CHECKBUTTON, command, MAKELPARAM(ToolChecked(command) ? FALSE : TRUE, 0));
  Tool(command);
}

bool PlayerProcess::ToolChecked(std::uint16_t command) const {
  return (SendMessageW(toolbar, TB_GETSTATE, command, 0) & TBSTATE_CHECKED) != 0;
}

std::wstring PlayerProcess::ToolText(std::uint16_t command) const {
  return ToolbarButtonText(process.pi.hProcess, toolbar, command);
}

int PlayerProcess::ToolImage(std::uint16_t command) const {
  return ToolbarButtonImage(process.pi.hProcess, toolbar, command);
}

std::wstring PlayerProcess::ToolTip(std::uint16_t command) const {
  return ToolbarTooltipText(process.pi.hProcess, toolbar, command);
}

void PlayerProcess::Key(WORD vk, HWND window) const {
  HWND to = window ? window : main;
  // Bit 0 is a repeat count of 1 and the scan code starts at bit 16. The key-up below adds bits 30
  // and 31, for a key that was down and is being released.
  const LPARAM flags = 1 | static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  DWORD_PTR r = 0;
  SendMessageTimeoutW(to, WM_KEYDOWN, vk, flags, SMTO_ABORTIFHUNG, 20000, &r);
  SendMessageTimeoutW(to, WM_KEYUP, vk, flags | 0xC0000000, SMTO_ABORTIFHUNG, 20000, &r);
}

void PlayerProcess::ClickBar(double fraction) const {
  RECT r{};
  GetClientRect(controlBar, &r);
  // A client rectangle starts at 0, so `right` is the width: 0.25 of a bar 400 wide clicks at x =
  // 100, halfway down.
  const LPARAM at = MAKELPARAM(static_cast<int>(r.right * fraction), r.bottom / 2);
  DWORD_PTR done = 0;
  SendMessageTimeoutW(controlBar, WM_LBUTTONDOWN, MK_LBUTTON, at, SMTO_ABORTIFHUNG, 20000, &done);
  SendMessageTimeoutW(controlBar, WM_LBUTTONUP, 0, at, SMTO_ABORTIFHUNG, 20000, &done);
}

std::wstring PlayerProcess::ControlCaption() const { return TextOf(control); }
std::wstring PlayerProcess::MainCaption() const { return TextOf(main); }

int PlayerProcess::ControlProgress() const { return static_cast<int>(SendMessageW(controlBar, PBM_GETPOS, 0, 0)); }

std::wstring PlayerProcess::WaitMessageBoxText(DWORD timeoutMs) {
  HWND box = nullptr;
  // #32770 is the system's dialog class, which message boxes use. `box` stays null when the wait
  // runs out.
  WaitFor([&] { return (box = FindTopLevel(process.pid(), L"", L"#32770")) != nullptr; }, timeoutMs);
  return box ? MessageBoxText(box) : L"";
}

void PlayerProcess::CloseMessageBoxes() {
  while (HWND box = FindTopLevel(process.pid(), L"", L"#32770")) {
    SendMessageW(box, WM_COMMAND, IDOK, 0);
    // Waiting for the window to vanish keeps the loop from finding the same box again; one that
    // stays for 5 seconds ends the loop.
    if (!WaitFor([&] { return !IsWindow(box); }, 5000)) break;
  }
}

Rgb PlayerProcess::CanvasPixel(int frameWidth, int frameHeight, int rx, int ry) const {
  RECT r{};
  GetWindowRect(canvas, &r);
  // Scales by the canvas's present size: rx 320 of a 640 wide frame on an 800 wide canvas is 400
  // pixels from its left edge. The 64-bit product avoids overflow.
  const int x = r.left + static_cast<int>(static_cast<long long>(rx) * (r.right - r.left) / frameWidth);
  const int y = r.top + static_cast<int>(static_cast<long long>(ry) * (r.bottom - r.top) / frameHeight);
  return Rgb::FromRrggbb(ScreenPixel(x, y));
}

}  // namespace korv::test
