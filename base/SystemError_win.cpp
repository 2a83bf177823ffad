#include <windows.h>

#include <algorithm>

#include "base/SystemError.h"

namespace korv {

void ClearSystemError() { SetLastError(0); }

std::string LastSystemError() {
  const DWORD code = GetLastError();
  return code ? SystemErrorText(code) : std::string();
}

std::string SystemErrorText(unsigned long code) {
  wchar_t text[512];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(code), 0, text, sizeof text / sizeof text[0], nullptr);
  std::wstring w(text, n);
  // One line: no trailing full stop or line break.
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  if (w.empty()) return "error " + std::to_string(code);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), bytes, nullptr, nullptr);
  return s;
}

}  // namespace korv
