#pragma once
// A whole file's bytes, read or written in one call.
#include <filesystem>

#include "base/Bytes.h"

namespace korv::test {

// Empty when the file cannot be read.
Bytes ReadFileBytes(const std::filesystem::path& path);
// Replaces the file; false when it could not be written.
bool WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace korv::test
