#pragma once
// One notification-area icon owned by a window. Mouse events reach the owner
// as `callbackMessage`; EventCode turns them into 1 (left release), 2 (left
// double click), 3 (right release or context menu) or 0 (anything else).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace korv {

class TrayIcon {
 public:
  TrayIcon() = default;
  ~TrayIcon() { Remove(); }
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Adds the icon the first time, replaces image and tooltip afterwards.
  bool Set(HWND owner, UINT callbackMessage, HICON icon, const wchar_t* tooltip);
  // After Explorer restarts ("TaskbarCreated"), the icon must be added again.
  bool Restore();
  void Remove();
  // A short notice beside the icon; false while the icon is not there.
  bool ShowBalloon(const wchar_t* title, const wchar_t* text);

  bool present() const { return added_; }
  HICON icon() const { return icon_; }
  const std::wstring& tooltip() const { return tip_; }
  // The text of the last balloon shown.
  const std::wstring& balloon() const { return balloon_; }

  static int EventCode(LPARAM lp);
  // The registered "TaskbarCreated" message.
  static UINT TaskbarCreatedMessage();

 private:
  bool Notify(DWORD what);
  HWND owner_ = nullptr;
  UINT message_ = 0;
  HICON icon_ = nullptr;
  std::wstring tip_;
  std::wstring balloon_;
  bool added_ = false;
};

// An icon from the image of a .ico file (first image of its directory); null
// when the image is malformed. The caller destroys it with DestroyIcon.
HICON IconFromIcoFile(const std::uint8_t* data, std::size_t size, int width, int height);
// The same from an RCDATA resource of this module.
HICON IconFromIcoResource(int resourceId, int width, int height);

}  // namespace korv
