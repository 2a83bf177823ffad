/*
 * Serves byte ranges of a file, bounded by the size taken once in Open; until that succeeds, Read
 * gives 0 bytes.
 */
#include "format/FileByteSource.h"

#include <algorithm>

namespace korv {

bool FileByteSource::Open(const std::filesystem::path::value_type* path) {
  size_ = 0;
  if (!file_.Open(path, File::Mode::Read)) return false;
  const std::optional<std::uint64_t> size = file_.Size();
  if (!size) {
    file_.Close();
    return false;
  }
  size_ = *size;
  return true;
}

std::size_t FileByteSource::Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!file_.IsOpen() || offset >= size_) return 0;
  // The offset is below size_ here, so the subtraction cannot wrap: with size 100 and offset 90, a
  // request for 32 becomes 10.
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  std::size_t got = 0;
  file_.ReadAt(offset, out, n, got);
  return got;
}

}  // namespace korv
