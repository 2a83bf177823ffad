#pragma once
// Region payloads as the recorder writes them, built from pictures given as
// functions, and the complete BMP files the GDI+ payload makers start from.
#include <cstdint>
#include <functional>

#include "base/Bytes.h"
#include "testing/Rgb.h"

namespace korv::test {

// The stored value of a pixel: a palette index up to 8 bits, 5-5-5 at 16,
// 0x00RRGGBB at 24 and 32.
using ValueAt = std::function<std::uint32_t(int x, int y)>;

// A raw (kind 3) payload: file header whose size field holds the pixel
// bytes, info header, rows bottom-up, no colour table.
Bytes RawPayload(int bits, int width, int height, const ValueAt& value);
inline Bytes RawPayload(int width, int height, const ColourAt& colour) {
  return RawPayload(24, width, height, colour);
}
// The bitmap file a raw payload stands for, as the frame decoder reads it:
// the fixed colour table of its depth put back after the headers.
Bytes RawBitmapFile(int bits, int width, int height, const ValueAt& value);
// Entry `index` of the fixed colour table of depth 1, 4 or 8, as 0xRRGGBB.
std::uint32_t FixedPaletteColour(int bits, std::uint32_t index);
// A complete 24-bit BMP file.
Bytes BmpFile(int width, int height, const ColourAt& colour);

// A pixel of a 24-bit bottom-up DIB as 0xRRGGBB, y from the top.
std::uint32_t FramePixel(const std::uint8_t* bits, int width, int height, int x, int y);

}  // namespace korv::test
