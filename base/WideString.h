#pragma once
// Text copied unit for unit between the string types: the Win32 API's wchar_t
// strings and the portable code's char16_t strings hold the same UTF-16 code
// units on Windows, and ASCII widens one byte to one unit.
#include <string>
#include <string_view>

namespace korv {

inline std::u16string ToU16(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }
inline std::wstring ToWide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
// For ASCII only (digits, names we make up): other bytes do not widen to
// their characters.
template <class Char = wchar_t>
std::basic_string<Char> WidenAscii(std::string_view ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

}  // namespace korv
