/*
 * Draws pictures with alpha onto a 24-bit surface whose rows may run backwards in memory.
 * BottomUpDib describes such a surface over pixels the caller keeps alive, and DrawPicture clips
 * to it, blends and reports the area covered.
 */
#include "view/BgrSurface.h"

#include <algorithm>

#include "codec/DecodedPicture.h"
#include "format/BitmapHeader.h"

namespace korv {

BgrSurface BgrSurface::BottomUpDib(std::uint8_t* bits, std::int32_t width, std::int32_t height) {
  const std::ptrdiff_t rowBytes = DibRowBytes(width, 24);
  BgrSurface s;
  s.width = width;
  s.height = height;
  s.stride = -rowBytes;
  // The top row is stored last. With 16-byte rows and height 3, top is bits + 32 and the stride is
  // -16.
  s.top = bits && height > 0 ? bits + rowBytes * (height - 1) : nullptr;
  return s;
}

// x and y may be negative or past the edge. The result has exclusive right and bottom edges, is
// empty if nothing overlaps, and counts fully transparent pixels as covered.
PixelRect DrawPicture(const BgrSurface& surface, const DecodedPicture& picture, std::int64_t x, std::int64_t y) {
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(x + picture.width, surface.width);
  const std::int64_t bottom = std::min<std::int64_t>(y + picture.height, surface.height);
  if (left >= right || top >= bottom || !surface.top) return {};
  const std::size_t pictureRow = static_cast<std::size_t>(picture.width) * 4;
  for (std::int64_t row = top; row < bottom; ++row) {
    // Subtracting y and x skips the clipped part: with y = -5, surface row 0 takes picture row 5.
    const std::uint8_t* s = picture.pixels.data() + static_cast<std::size_t>(row - y) * pictureRow +
                            static_cast<std::size_t>(left - x) * 4;
    std::uint8_t* d = surface.Row(static_cast<std::int32_t>(row)) + left * 3;
    for (std::int64_t i = left; i < right; ++i, s += 4, d += 3) {
      const unsigned a = s[3];
      if (a == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      } else if (a != 0) {
        // Adding 127 rounds to nearest. Source 200 over 100 at alpha 128 gives (25600 + 12700 +
        // 127) / 255 = 150.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
      }
    }
  }
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
          static_cast<std::int32_t>(bottom)};
}

}  // namespace korv
