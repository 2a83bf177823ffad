/*
 * Checks where the rows of a bottom-up DIB start, and that DrawPicture clips and blends, by
 * comparing every surface pixel with a value worked out from its coordinates.
 */
#include "view/BgrSurface.h"

#include <gtest/gtest.h>

#include "codec/DecodedPicture.h"

namespace korv {
namespace {

// The first two channels hold the pixel's own column and row, so a picture drawn one pixel off
// gives wrong values.
DecodedPicture Picture(int w, int h, std::uint8_t alpha) {
  DecodedPicture p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p.pixels.insert(p.pixels.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200, alpha});
  }
  return p;
}

TEST(BgrSurface, BottomUpDibRowsStartAtTheLastRow) {
  std::vector<std::uint8_t> bits(8 * 3);  // 2 x 3 pixels, rows padded to 8 bytes
  const BgrSurface s = BgrSurface::BottomUpDib(bits.data(), 2, 3);
  EXPECT_EQ(s.Row(0), bits.data() + 16);
  EXPECT_EQ(s.Row(2), bits.data());
}

TEST(BgrSurface, PicturesAreClippedAndBlended) {
  // The rectangle follows from clipping alone: alpha 0 still reports the full 4 x 3 area, and a
  // picture wholly off the surface reports an empty one.
  struct Case {
    int x, y;
    std::uint8_t alpha;
    PixelRect written;
  } cases[] = {
      {2, 1, 255, {2, 1, 6, 4}},
      {-2, -1, 255, {0, 0, 2, 2}},
      {7, 4, 255, {7, 4, 8, 5}},
      {9, 0, 255, {}},
      {1, 1, 128, {1, 1, 5, 4}},
      {1, 1, 0, {1, 1, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 100 + c.y * 10 + c.alpha);
    std::vector<std::uint8_t> bits(24 * 5, 40);  // 8 x 5, grey 40
    const BgrSurface s = BgrSurface::BottomUpDib(bits.data(), 8, 5);
    const PixelRect r = DrawPicture(s, Picture(4, 3, c.alpha), c.x, c.y);
    EXPECT_EQ(r.left, c.written.left);
    EXPECT_EQ(r.top, c.written.top);
    EXPECT_EQ(r.right, c.written.right);
    EXPECT_EQ(r.bottom, c.written.bottom);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::uint8_t* p = s.Row(y) + x * 3;
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        const int want[3] = {x - c.x, y - c.y, 200};
        for (int ch = 0; ch < 3; ++ch) {
          // Adding 127 rounds to nearest. For 200 at alpha 128 over 40: (25600 + 5080 + 127) / 255
          // = 120.
          const int expected = !inside ? 40 : (want[ch] * c.alpha + 40 * (255 - c.alpha) + 127) / 255;
          ASSERT_EQ(p[ch], expected) << x << "," << y << " channel " << ch;
        }
      }
    }
  }
}

}  // namespace
}  // namespace korv
