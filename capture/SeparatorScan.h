#pragma once
// Finds FrameSeparator or FieldSeparator inside a payload, which may be
// handed over in pieces (a header, then rows), so that a payload that would
// cut a frame or a field can be encoded another way.
#include <cstddef>
#include <cstdint>

namespace korv {

class SeparatorScanner {
 public:
  // Feeds the next piece of the payload.
  void Feed(const std::uint8_t* data, std::size_t size);
  bool found() const { return found_; }

 private:
  static constexpr std::size_t kKeep = 13;  // separator length - 1
  std::uint8_t tail_[kKeep] = {};
  std::size_t tailSize_ = 0;
  bool found_ = false;
};

bool ContainsSeparator(const std::uint8_t* data, std::size_t size);

}  // namespace korv
