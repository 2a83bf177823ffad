#pragma once
// Split: every occurrence of the separator ends a piece (possibly empty); the
// remainder after the last one is a piece only when not empty. Occurrences
// never overlap. Empty input gives no pieces.
#include <cstdint>
#include <functional>
#include <string>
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
// Number of pieces Split would give, without building them; `first` and
// `second`, when given, get those pieces when there are.
std::size_t CountPieces(const std::uint8_t* input, std::size_t size, std::string_view separator,
                        ByteSpan* second = nullptr, ByteSpan* first = nullptr);

// Offset of the first occurrence of `separator` at or after `from`, or size.
std::size_t FindSeparator(const std::uint8_t* input, std::size_t size, std::size_t from, std::string_view separator);

// Split over input handed over in pieces (a file read in chunks): the same
// pieces however the input is cut. Each piece's bytes go to `sink` (piece
// index from 0) once they are known not to begin a separator; a separator
// that straddles two pieces of input is found.
class SplitStream {
 public:
  using Sink = std::function<void(std::size_t piece, const std::uint8_t*, std::size_t)>;
  SplitStream(std::string_view separator, Sink sink);
  void Feed(const std::uint8_t* data, std::size_t size);
  // Ends the input; returns the number of pieces, as CountPieces would.
  std::size_t End();

 private:
  void Emit(const std::uint8_t* p, std::size_t n);
  std::string separator_;
  Sink sink_;
  Bytes work_;               // the carried bytes, then the new ones
  std::size_t carry_ = 0;    // bytes at the end that may begin a separator
  std::size_t separators_ = 0;
  std::uint64_t pieceBytes_ = 0;  // bytes of the current piece so far
};

}  // namespace korv
