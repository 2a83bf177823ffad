#pragma once
// Settings that tests give the recorder to reach rare moments: a payload limit
// of a few megabytes instead of 1 GiB, and pauses inside a stop's build,
// around its final replace and inside a settings save, so that a test can end
// the process there. The real program reads them from KORV_TEST_* variables
// (README.md); unset, everything runs as shipped.
#include <windows.h>

#include <cstdint>

namespace korv {

struct RecorderSeams {
  std::uint64_t payloadLimit = 0;  // 0: the format's own limit
  DWORD slowBuildMs = 0;           // sleep before the compressed stream is finished
  DWORD slowReplaceMs = 0;         // sleep before the final replace and again after it
  DWORD slowSettingsMs = 0;        // sleep between a settings save's write and its replace
};

RecorderSeams& Seams();
// KORV_TEST_PAYLOAD_LIMIT (bytes), KORV_TEST_SLOW_BUILD_MS,
// KORV_TEST_SLOW_REPLACE_MS, KORV_TEST_SLOW_SETTINGS_MS.
void ReadSeamsFromEnvironment();

}  // namespace korv
