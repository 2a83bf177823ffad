#pragma once
// A 24-bit picture in memory (blue, green, red bytes), such as the view's
// device-independent sections, and decoded pictures drawn onto it.
#include <cstddef>
#include <cstdint>

namespace korv {

struct DecodedPicture;

// Pixels left to right, top to bottom; right and bottom are exclusive.
struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

struct BgrSurface {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t* top = nullptr;  // first byte of the top row
  // Bytes from one row to the row below it: negative for a bottom-up DIB.
  std::ptrdiff_t stride = 0;

  // The rows of a bottom-up 24-bit DIB whose pixel memory starts at `bits`.
  static BgrSurface BottomUpDib(std::uint8_t* bits, std::int32_t width, std::int32_t height);
  std::uint8_t* Row(std::int32_t y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
};

// Draws `picture` with its top-left corner at (x, y), one picture pixel on one
// surface pixel, clipped to the surface. Pixels with alpha are blended over
// what is there, as GDI+ draws them. Returns the rectangle that was written.
PixelRect DrawPicture(const BgrSurface& surface, const DecodedPicture& picture, std::int64_t x, std::int64_t y);

}  // namespace korv
