#pragma once
// Conversion between UTF-8 (source and terminal text), UTF-16 (the W API) and
// GBK, code page 936 (every text that reaches a file). Unconvertible input
// gives the converter's replacement, never an error.
#include <string>
#include <string_view>

namespace korv {

std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

}  // namespace korv
