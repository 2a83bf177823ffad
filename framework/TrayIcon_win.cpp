#include "framework/TrayIcon_win.h"

#include <shellapi.h>

#include "base/Bytes.h"

namespace korv {

namespace {
constexpr UINT kIconId = 1;
}

// Owner window and kIconId together identify the icon to the shell. A tooltip longer than szTip is
// cut and still terminated.
bool TrayIcon::Notify(DWORD what) {
  NOTIFYICONDATAW nd{};
  nd.cbSize = sizeof nd;
  nd.hWnd = owner_;
  nd.uID = kIconId;
  nd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nd.uCallbackMessage = message_;
  nd.hIcon = icon_;
  lstrcpynW(nd.szTip, tip_.c_str(), ARRAYSIZE(nd.szTip));
  return Shell_NotifyIconW(what, &nd) != FALSE;
}

// The icon handle is stored and never destroyed here; it must stay valid as long as Restore may
// need it.
bool TrayIcon::Set(HWND owner, UINT callbackMessage, HICON icon, const wchar_t* tooltip) {
  owner_ = owner;
  message_ = callbackMessage;
  icon_ = icon;
  tip_ = tooltip ? tooltip : L"";
  // A failed change falls through to adding, which covers a taskbar that no longer knows the icon.
  if (added_ && Notify(NIM_MODIFY)) return true;
  added_ = Notify(NIM_ADD);
  return added_;
}

bool TrayIcon::Restore() {
  if (!owner_) return false;
  added_ = Notify(NIM_ADD);
  return added_;
}

void TrayIcon::Remove() {
  if (added_) Notify(NIM_DELETE);
  added_ = false;
}

bool TrayIcon::ShowBalloon(const wchar_t* title, const wchar_t* text) {
  if (!added_) return false;
  NOTIFYICONDATAW nd{};
  nd.cbSize = sizeof nd;
  nd.hWnd = owner_;
  nd.uID = kIconId;
  nd.uFlags = NIF_INFO;
  lstrcpynW(nd.szInfoTitle, title ? title : L"", ARRAYSIZE(nd.szInfoTitle));
  lstrcpynW(nd.szInfo, text ? text : L"", ARRAYSIZE(nd.szInfo));
  nd.dwInfoFlags = NIIF_INFO;
  nd.uTimeout = 5000;  // ignored since Vista: the system's own time applies
  if (!Shell_NotifyIconW(NIM_MODIFY, &nd)) return false;
  balloon_ = text ? text : L"";
  return true;
}

// A double click arrives as release, double click, release, so the owner sees 1, 2, 1.
int TrayIcon::EventCode(LPARAM lp) {
  switch (LOWORD(lp)) {
    case WM_LBUTTONUP: return 1;
    case WM_LBUTTONDBLCLK: return 2;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU: return 3;
    default: return 0;
  }
}

UINT TrayIcon::TaskbarCreatedMessage() {
  static const UINT msg = RegisterWindowMessageW(L"TaskbarCreated");
  return msg;
}

HICON IconFromIcoFile(const std::uint8_t* data, std::size_t size, int width, int height) {
  // ICONDIR (6 bytes) then 16-byte entries; entry 0 gives size and offset.
  if (!data || size < 22 || LoadU16(data, size, 2) != 1 || LoadU16(data, size, 4) < 1) return nullptr;
  std::uint32_t bytes = LoadU32(data, size, 6 + 8);
  std::uint32_t offset = LoadU32(data, size, 6 + 12);
  // Testing the offset first keeps size - offset from wrapping below zero. With 766 bytes and
  // offset 22, a length of up to 744 passes. 40 bytes is the size of a bitmap header.
  if (offset > size || bytes > size - offset || bytes < 40) return nullptr;
  return CreateIconFromResourceEx(const_cast<PBYTE>(data + offset), bytes, TRUE, 0x00030000, width, height,
                                  LR_DEFAULTCOLOR);
}

HICON IconFromIcoResource(int resourceId, int width, int height) {
  HMODULE mod = GetModuleHandleW(nullptr);
  HRSRC r = FindResourceW(mod, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(mod, r);
  const void* p = g ? LockResource(g) : nullptr;
  if (!p) return nullptr;
  return IconFromIcoFile(static_cast<const std::uint8_t*>(p), SizeofResource(mod, r), width, height);
}

}  // namespace korv
