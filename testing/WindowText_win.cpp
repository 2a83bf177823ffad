/*
 * Reads window text and class names into fixed zero-filled buffers, so a failed call yields an
 * empty string.
 */
#include "testing/WindowText_win.h"

namespace korv::test {

std::wstring TextOf(HWND hwnd) {
  wchar_t buf[1024] = {};
  DWORD_PTR got = 0;
  // 1023 includes the terminator, so longer text is cut to 1022 characters.
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 1023, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &got))
    return L"";
  return buf;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t buf[128] = {};
  GetClassNameW(hwnd, buf, 127);
  return buf;
}

std::wstring MessageBoxText(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  return text ? TextOf(text) : L"";
}

}  // namespace korv::test
