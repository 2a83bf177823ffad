#pragma once
// Split: every occurrence of the separator ends a piece (possibly empty); the
// remainder after the last one is a piece only when not empty. Occurrences
// never overlap. Empty input gives no pieces.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Bytes.h"

namespace korv {

struct ByteSpan {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  Bytes ToBytes() const { return Bytes(data, data + size); }
  std::string_view View() const { return {reinterpret_cast<const char*>(data), size}; }
};

// Pieces point into `input`, which must outlive them.
std::vector<ByteSpan> SplitSpans(const std::uint8_t* input, std::size_t size, std::string_view separator);
std::vector<Bytes> Split(const Bytes& input, std::string_view separator);
// Number of pieces Split would give, without building them.
std::size_t CountPieces(const std::uint8_t* input, std::size_t size, std::string_view separator);

}  // namespace korv
