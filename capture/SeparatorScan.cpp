/*
 * Searches for both separators in one pass, and carries the last bytes of each piece over to the
 * next so that a match cut by a border is still seen.
 */
#include "capture/SeparatorScan.h"

#include <cstring>
#include <string_view>

#include "format/Separators.h"

namespace korv {
namespace {

bool Search(const std::uint8_t* data, std::size_t size) {
  const std::string_view frame = FrameSeparator();
  const std::string_view field = FieldSeparator();
  const std::size_t n = frame.size();
  if (size < n) return false;
  // One memchr serves both separators, which therefore must share their first byte and their
  // length.
  const std::uint8_t first = static_cast<std::uint8_t>(frame[0]);
  const std::uint8_t* p = data;
  // The last possible start: with n = 14 and size = 20 it is offset 6.
  const std::uint8_t* last = data + (size - n);
  while (p <= last) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, first, static_cast<std::size_t>(last - p) + 1));
    if (!p) return false;
    if (std::memcmp(p, frame.data(), n) == 0 || std::memcmp(p, field.data(), n) == 0) return true;
    ++p;
  }
  return false;
}

}  // namespace

void SeparatorScanner::Feed(const std::uint8_t* data, std::size_t size) {
  if (found_ || size == 0) return;
  // A separator may straddle the end of the previous piece.
  std::uint8_t joint[2 * kKeep];
  // A match that starts in the tail needs at most 13 bytes of the new piece.
  const std::size_t head = size < kKeep ? size : kKeep;
  std::memcpy(joint, tail_, tailSize_);
  std::memcpy(joint + tailSize_, data, head);
  if (Search(joint, tailSize_ + head) || Search(data, size)) {
    found_ = true;
    return;
  }
  if (size >= kKeep) {
    std::memcpy(tail_, data + size - kKeep, kKeep);
    tailSize_ = kKeep;
  } else {
    // Short pieces add to the tail: 10 kept bytes plus 5 new ones make 15, and the oldest 2 are
    // dropped.
    const std::size_t total = tailSize_ + size;
    const std::size_t keep = total < kKeep ? total : kKeep;
    std::memmove(joint, joint + (total - keep), keep);  // joint holds tail + data
    std::memcpy(tail_, joint, keep);
    tailSize_ = keep;
  }
}

bool ContainsSeparator(const std::uint8_t* data, std::size_t size) { return Search(data, size); }

}  // namespace korv
