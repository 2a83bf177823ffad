/*
 * Holds the one set of test settings for the process and fills it from environment variables.
 */
#include "recording/RecorderSeams_win.h"

#include <cwchar>

namespace korv {
namespace {

std::uint64_t Variable(const wchar_t* name) {
  wchar_t value[32] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, 32);
  // 0 means unset or empty; 32 or more means the value did not fit. Both give 0, as does text
  // without leading digits.
  if (n == 0 || n >= 32) return 0;
  return std::wcstoull(value, nullptr, 10);
}

}  // namespace

RecorderSeams& Seams() {
  static RecorderSeams seams;
  return seams;
}

void ReadSeamsFromEnvironment() {
  RecorderSeams& s = Seams();
  s.payloadLimit = Variable(L"KORV_TEST_PAYLOAD_LIMIT");
  s.slowBuildMs = static_cast<DWORD>(Variable(L"KORV_TEST_SLOW_BUILD_MS"));
  s.slowReplaceMs = static_cast<DWORD>(Variable(L"KORV_TEST_SLOW_REPLACE_MS"));
  s.slowSettingsMs = static_cast<DWORD>(Variable(L"KORV_TEST_SLOW_SETTINGS_MS"));
}

}  // namespace korv
