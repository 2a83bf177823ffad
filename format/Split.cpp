/*
 * Cuts byte buffers at a separator, either over a whole buffer at once or over input fed in
 * chunks. Both ways search with Find, which reports "none" as the buffer size, so the loops stop
 * on that value. The whole-buffer functions share ForEachPiece and differ only in what they do
 * with a piece. SplitStream carries an undecided tail from one Feed to the next, and End must be
 * called to release it.
 */
#include "format/Split.h"

#include <algorithm>
#include <cstring>

namespace korv {
namespace {

// Offset of the first occurrence of sep in [from, size), or size.
std::size_t Find(const std::uint8_t* in, std::size_t size, std::size_t from, std::string_view sep) {
  const std::size_t n = sep.size();
  if (n == 0 || size < n) return size;
  const auto first = static_cast<std::uint8_t>(sep[0]);
  // The last offset where a whole separator still fits. The check above rules out size < n, so the
  // subtraction cannot wrap. The memchr below stays within it, which keeps memcmp inside the
  // buffer.
  const std::size_t last = size - n;
  while (from <= last) {
    const void* hit = std::memchr(in + from, first, last - from + 1);
    if (!hit) return size;
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - in);
    if (std::memcmp(in + at, sep.data(), n) == 0) return at;
    from = at + 1;
  }
  return size;
}

template <typename OnPiece>
void ForEachPiece(const std::uint8_t* in, std::size_t size, std::string_view sep, OnPiece onPiece) {
  if (size == 0) return;
  if (sep.empty()) {
    onPiece(in, size);
    return;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = Find(in, size, start, sep);
    if (at == size) break;
    onPiece(in + start, at - start);
    // Stepping over the whole separator keeps matches from overlapping: "aaa" cut at "aa" gives an
    // empty piece, start becomes 2, and the remaining "a" is the last piece.
    start = at + sep.size();
  }
  if (start < size) onPiece(in + start, size - start);
}

}  // namespace

std::size_t FindSeparator(const std::uint8_t* input, std::size_t size, std::size_t from, std::string_view separator) {
  return Find(input, size, from, separator);
}

std::vector<ByteSpan> SplitSpans(const std::uint8_t* input, std::size_t size, std::string_view separator) {
  std::vector<ByteSpan> pieces;
  ForEachPiece(input, size, separator,
               [&](const std::uint8_t* p, std::size_t n) { pieces.push_back({p, n}); });
  return pieces;
}

std::vector<Bytes> Split(const Bytes& input, std::string_view separator) {
  std::vector<Bytes> pieces;
  ForEachPiece(input.data(), input.size(), separator,
               [&](const std::uint8_t* p, std::size_t n) { pieces.emplace_back(p, p + n); });
  return pieces;
}

// Mind the parameter order: `second` comes before `first`. A span whose piece does not exist is
// left as the caller set it.
std::size_t CountPieces(const std::uint8_t* input, std::size_t size, std::string_view separator, ByteSpan* second,
                        ByteSpan* first) {
  std::size_t count = 0;
  ForEachPiece(input, size, separator, [&](const std::uint8_t* p, std::size_t n) {
    ++count;
    if (count == 1 && first) *first = {p, n};
    if (count == 2 && second) *second = {p, n};
  });
  return count;
}

SplitStream::SplitStream(std::string_view separator, Sink sink) : separator_(separator), sink_(std::move(sink)) {}

void SplitStream::Emit(const std::uint8_t* p, std::size_t n) {
  // The sink is never called for an empty piece, so its piece index can jump; only the count from
  // End reveals trailing empty pieces.
  if (n == 0) return;
  pieceBytes_ += n;
  if (sink_) sink_(separators_, p, n);
}

void SplitStream::Feed(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::size_t sep = separator_.size();
  if (sep == 0) {
    Emit(data, size);
    return;
  }
  work_.resize(carry_);
  work_.insert(work_.end(), data, data + size);
  const std::uint8_t* in = work_.data();
  const std::size_t len = work_.size();
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = Find(in, len, start, separator_);
    if (at == len) break;
    Emit(in + start, at - start);
    ++separators_;
    pieceBytes_ = 0;
    start = at + sep;
  }
  // The last sep - 1 bytes may begin a separator that the next input ends.
  const std::size_t keepFrom = std::max(start, len >= sep - 1 ? len - (sep - 1) : 0);
  // With separator "ab|", feeding "xab" emits "x" and carries "ab"; feeding "|c" then completes
  // the separator. keepFrom never falls below start, so bytes of a separator already consumed are
  // not carried again.
  Emit(in + start, keepFrom - start);
  carry_ = len - keepFrom;
  std::memmove(work_.data(), in + keepFrom, carry_);
  work_.resize(carry_);
}

// With no more input the carried bytes cannot become a separator, so they belong to the current
// piece. The counters are not reset: one object serves one input.
std::size_t SplitStream::End() {
  Emit(work_.data(), carry_);
  carry_ = 0;
  work_.clear();
  return separators_ + (pieceBytes_ > 0 ? 1 : 0);
}

}  // namespace korv
