#pragma once
// What a region payload's header tells about its picture, read without
// decoding it: a seek skips the regions that later ones paint over.
#include <cstddef>
#include <cstdint>

namespace korv {

struct PayloadShape {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Every pixel replaces what lies under it: no alpha, no transparent colour.
  bool opaque = false;
};

// The shape of a raw bitmap (as stored, without its colour table), PNG or
// JPEG payload. False for anything else and for a header cut short.
bool ReadPayloadShape(const std::uint8_t* payload, std::size_t size, PayloadShape& shape);

}  // namespace korv
