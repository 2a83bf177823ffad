#pragma once
// A decoded or composed picture: top-down rows of blue, green, red bytes with
// no padding, and an optional alpha plane (empty when the picture is opaque).
#include <cstdint>

#include "base/Bytes.h"
#include "codec/PictureSize.h"
#include "codec/PixelView.h"

namespace korv {

struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  Bytes bgr;    // width * height * 3
  Bytes alpha;  // width * height, or empty

  Picture() = default;
  // Black and opaque.
  Picture(std::int32_t w, std::int32_t h)
      : width(w), height(h), bgr(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0) {}
  bool Empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* Row(std::int32_t y) { return bgr.data() + static_cast<std::size_t>(y) * width * 3; }
  const std::uint8_t* Row(std::int32_t y) const {
    return bgr.data() + static_cast<std::size_t>(y) * width * 3;
  }
  // The colours as a 24-bit view, for the encoders; alpha left out.
  PixelView View() const {
    PixelView v;
    v.width = width;
    v.height = height;
    v.bitsPerPixel = 24;
    v.top = bgr.data();
    v.stride = static_cast<std::ptrdiff_t>(width) * 3;
    return v;
  }
};

}  // namespace korv
