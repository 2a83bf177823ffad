#pragma once
// The system's own words for why a call failed: strerror natively, the
// FormatMessage text of GetLastError on Windows.
#include <string>

namespace korv {

// Forgets the last error (errno, GetLastError), for calls that report only
// success or failure.
void ClearSystemError();
// The last error as text; empty when none is set since ClearSystemError.
std::string LastSystemError();
// The text of one error code, an errno value natively and a Win32 code on
// Windows: one line, UTF-8.
std::string SystemErrorText(unsigned long code);

}  // namespace korv
