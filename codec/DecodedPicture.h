#pragma once
// A decoded picture file: PNG or JPEG here, a bitmap by BmpDecoder.h.
#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"

namespace korv {

struct DecodedPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Top row first, width × 4 bytes a row: blue, green, red, alpha (255 where
  // the file has no transparency).
  Bytes pixels;

  // Keeps the pixels' capacity, so that decoding into the same picture again
  // does not allocate.
  void Clear() {
    width = height = 0;
    pixels.clear();
  }
};

// Decodes a PNG or JPEG file, told apart by its signature. Refuses pictures
// beyond kMaxPictureSide or kMaxPicturePixels (PixelView.h) before allocating
// them. Bytes after the picture's end are ignored. False for anything else,
// with `out` cleared.
bool DecodePicture(const std::uint8_t* data, std::size_t size, DecodedPicture& out);

}  // namespace korv
