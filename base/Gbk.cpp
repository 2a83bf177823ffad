/*
 * Converts text between UTF-8, UTF-16 and GBK through the Windows code page functions or,
 * elsewhere, through iconv. On Windows each conversion between byte strings passes through UTF-16;
 * with iconv it is one direct step, and UTF-16 strings are packed into little-endian bytes or
 * unpacked from them. Empty input returns before a converter is called.
 */
#include "base/Gbk.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <cerrno>
#endif

namespace korv {

#ifdef _WIN32
namespace {
// Calls the converter twice: without a buffer it returns the number of units needed, then it fills
// a string of that size. The length is passed explicitly, so no terminating zero is needed or
// counted.
std::u16string ToWide(std::string_view s, UINT cp) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()),
                      reinterpret_cast<wchar_t*>(w.data()), n);
  return w;
}
std::string FromWide(std::u16string_view w, UINT cp) {
  if (w.empty()) return {};
  auto* src = reinterpret_cast<const wchar_t*>(w.data());
  int n = WideCharToMultiByte(cp, 0, src, static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, src, static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}
}  // namespace

std::string Utf8ToGbk(std::string_view utf8) { return FromWide(ToWide(utf8, CP_UTF8), 936); }
std::string GbkToUtf8(std::string_view gbk) { return FromWide(ToWide(gbk, 936), CP_UTF8); }
std::u16string GbkToUtf16(std::string_view gbk) { return ToWide(gbk, 936); }
std::string Utf16ToGbk(std::u16string_view utf16) { return FromWide(utf16, 936); }

#else
namespace {
std::string Convert(const char* to, const char* from, const char* data, size_t len) {
  std::string out;
  if (len == 0) return out;
  // An unsupported pair of encodings gives an empty string.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.resize(len * 4 + 8);
  char* in = const_cast<char*>(data);
  size_t inLeft = len;
  char* dst = out.data();
  size_t outLeft = out.size();
  // iconv moves both pointers and counts as it goes, so after a bad byte the loop resumes behind
  // it and keeps the text already converted: GBK bytes 41 FF 42 give "A?B".
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen with 4x room
    // Skip one unconvertible byte and emit '?', as the Windows converters do.
    ++in;
    --inLeft;
    if (outLeft > 0) { *dst++ = '?'; --outLeft; }
  }
  // outLeft is the unused tail.
  out.resize(out.size() - outLeft);
  iconv_close(cd);
  return out;
}
}  // namespace

std::string Utf8ToGbk(std::string_view utf8) { return Convert("GBK", "UTF-8", utf8.data(), utf8.size()); }
std::string GbkToUtf8(std::string_view gbk) { return Convert("UTF-8", "GBK", gbk.data(), gbk.size()); }
std::u16string GbkToUtf16(std::string_view gbk) {
  // Naming the byte order keeps iconv from adding a byte order mark.
  std::string raw = Convert("UTF-16LE", "GBK", gbk.data(), gbk.size());
  std::u16string w(raw.size() / 2, u'\0');
  // The unsigned casts prevent sign extension: bytes 63 6B give U+6B63.
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                 (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
  return w;
}
std::string Utf16ToGbk(std::u16string_view utf16) {
  std::string raw(utf16.size() * 2, '\0');
  for (size_t i = 0; i < utf16.size(); ++i) {
    raw[2 * i] = static_cast<char>(utf16[i] & 0xFF);
    raw[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
  }
  return Convert("GBK", "UTF-16LE", raw.data(), raw.size());
}
#endif

}  // namespace korv
