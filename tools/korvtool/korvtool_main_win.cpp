// Console entry point: arguments arrive as UTF-16 and are passed on as UTF-8;
// the console is switched to UTF-8 so titles in Chinese show as they are.
#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "player/PlayerImage.h"
#include "tools/korvtool/Tool.h"

namespace {

// Converts in two calls, the first only measuring. With len at -1 the input must end in a null,
// which n counts too: L"ab" measures 3 and is cut to 2.
std::string Utf8(const wchar_t* w, int len = -1) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  // A len of 0 makes the call fail, so an empty value gives an empty string.
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, len, s.data(), n, nullptr, nullptr);
  if (len < 0) s.resize(s.size() - 1);  // the terminator
  return s;
}

std::string Env(const char* name) {
  std::wstring wname(name, name + std::char_traits<char>::length(name));
  // This size includes the terminator but the later count does not: for "abc" 4, then 3.
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(got);
  return Utf8(value.c_str(), static_cast<int>(value.size()));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv && i < argc; ++i) args.push_back(Utf8(argv[i]));
  // The strings share one block, freed only after they are copied.
  if (argv) LocalFree(argv);
  SetConsoleOutputCP(CP_UTF8);
  korv::tool::ToolIo io{std::cout, std::cerr, _isatty(_fileno(stderr)) != 0, Env, korv::PlayerImageBytes, {}};
  wchar_t self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
  // When the path does not fit, n equals the buffer size, and programDir stays empty rather than
  // cut short.
  if (n > 0 && n < sizeof self / sizeof self[0]) io.programDir = std::filesystem::path(self).parent_path();
  const int status = korv::tool::RunTool(args, io);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
