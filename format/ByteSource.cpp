/*
 * Serves bounded reads from memory; returning early for offsets at or past the end keeps size_ -
 * offset from wrapping.
 */
#include "format/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace korv {

std::size_t SpanSource::Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  std::memcpy(out, data_ + offset, n);
  return n;
}

}  // namespace korv
