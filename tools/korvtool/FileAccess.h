#pragma once
// Whole-file reading and writing that tells why it failed in the system's own
// words: strerror natively, the FormatMessage text of GetLastError on Windows.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Bytes.h"

namespace korv::tool {

// On failure `reason` says why; for a directory it is "is a directory".
bool ReadFileReporting(const std::filesystem::path& path, Bytes& out, std::string& reason);

// Creates or truncates the file and writes `size` bytes to it.
bool WriteFileReporting(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                        std::string& reason);

// The system's last error (errno, GetLastError) as text; empty when none is
// set since ClearSystemError. For calls that report only success or failure.
void ClearSystemError();
std::string LastSystemError();

// The text of one error code: an errno value natively, a Win32 code on Windows.
std::string SystemErrorText(unsigned long code);

}  // namespace korv::tool
