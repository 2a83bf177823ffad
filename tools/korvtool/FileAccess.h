#pragma once
// Whole-file reading and writing that tells why it failed in the system's own
// words (base/SystemError.h).
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Bytes.h"
#include "base/FileIo.h"
#include "base/SystemError.h"

namespace korv::tool {

// On failure `reason` says why; for a directory it is "is a directory".
bool ReadFileReporting(const std::filesystem::path& path, Bytes& out, std::string& reason);

// Creates or truncates the file and writes `size` bytes to it.
bool WriteFileReporting(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                        std::string& reason);

}  // namespace korv::tool
