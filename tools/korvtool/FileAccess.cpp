#include "tools/korvtool/FileAccess.h"

#include <system_error>

namespace korv::tool {

bool ReadFileReporting(const std::filesystem::path& path, Bytes& out, std::string& reason) {
  out.clear();
  // Windows opens a directory as "access denied", which would mislead.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    reason = "is a directory";
    return false;
  }
  ClearSystemError();
  if (ReadWholeFile(path, out)) return true;
  // The one failure that sets no system error.
  reason = LastSystemError();
  if (reason.empty()) reason = "too large to read into memory";
  return false;
}

bool WriteFileReporting(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                        std::string& reason) {
  ClearSystemError();
  if (WriteWholeFile(path, data, size)) return true;
  reason = LastSystemError();
  return false;
}

}  // namespace korv::tool
