#pragma once
// A Unix path (a build tree's file, handed in at compile time) as Wine's Z:
// drive shows it.
#include <string>

namespace korv::test {

inline std::wstring WinePath(const char* unixPath) {
  std::wstring p = L"Z:";
  for (const char* c = unixPath; *c; ++c) p += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return p;
}

}  // namespace korv::test
