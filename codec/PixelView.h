#pragma once
// A picture in one of the BI_RGB layouts of a DIB, read in place.
#include <cstddef>
#include <cstdint>

namespace korv {

// The largest picture the codecs write or read: a hostile header cannot make
// a decoder allocate more than 256 MiB.
constexpr std::int32_t kMaxPictureSide = 32768;
constexpr std::int64_t kMaxPicturePixels = std::int64_t{64} << 20;

struct PixelView {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // 1, 4, 8: palette indices, most significant bits first; 16: 5-5-5 RGB
  // (little-endian, blue in the low bits); 24: blue, green, red; 32: blue,
  // green, red and an unused byte.
  std::int32_t bitsPerPixel = 0;
  const std::uint8_t* top = nullptr;  // first byte of the top row
  // Bytes from one row to the row below it: negative for a bottom-up DIB,
  // whose top row is the last in memory.
  std::ptrdiff_t stride = 0;
  // 1, 4 and 8 bits: RGBQUAD entries (blue, green, red, 0). Indices past the
  // last entry are black.
  const std::uint8_t* palette = nullptr;
  std::int32_t paletteEntries = 0;

  // The rows of a bottom-up DIB: `bottom` is its bottom row and each row
  // above it starts `rowBytes` later.
  static PixelView BottomUp(const std::uint8_t* bottom, std::int32_t width, std::int32_t height,
                            std::int32_t bitsPerPixel, std::ptrdiff_t rowBytes);

  const std::uint8_t* Row(std::int32_t y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
  // The bytes that hold one row's pixels, without padding.
  std::size_t PixelBytes() const;
  // A known depth, a positive size within the limits above, rows that do
  // not overlap, and a palette for the palette depths.
  bool Valid() const;
};

// Writes row y as width × 3 bytes red, green, blue; 5-bit channels become
// (v << 3) | (v >> 2).
void ExpandRowToRgb(const PixelView& view, std::int32_t y, std::uint8_t* rgb);

}  // namespace korv
