#pragma once
// The bytes of a recording file, read where they lie: in memory, or from the
// file itself (a 32-bit process cannot map a recording near the payload
// limit in one view). Reads may come from several threads at once.
#include <cstdint>

namespace korv {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies the n bytes at `offset` to `out`; returns fewer only at the end
  // of the source or when reading fails.
  virtual std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const = 0;
  // The bytes from `offset` to the end in place, when the source is memory;
  // null otherwise (then Read).
  virtual const std::uint8_t* View(std::uint64_t offset) const { return nullptr; }
};

// Bytes in memory (a mapped file, a test's buffer); they must outlive it.
class SpanSource final : public ByteSource {
 public:
  SpanSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;
  const std::uint8_t* View(std::uint64_t offset) const override { return offset <= size_ ? data_ + offset : nullptr; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace korv
