/*
 * Checks the pixel limits of screens and regions with sizes on either side of the boundary, and
 * that a picture may exceed a screen's limit.
 */
#include "codec/PictureSize.h"

#include <gtest/gtest.h>

#include "codec/PixelView.h"

namespace korv {
namespace {

TEST(PictureSize, AScreenIsAtMost32Megapixels) {
  EXPECT_TRUE(ScreenSizeAllowed(1920, 1080));
  EXPECT_TRUE(ScreenSizeAllowed(7680, 4320));
  // 8192 × 4096 is 33,554,432 pixels, exactly 32 × 2^20, so the limit itself is allowed.
  EXPECT_TRUE(ScreenSizeAllowed(8192, 4096));
  EXPECT_FALSE(ScreenSizeAllowed(8192, 4097));
  EXPECT_FALSE(ScreenSizeAllowed(8192, 8192));  // a picture may be that large, a screen not
  EXPECT_TRUE(PictureSizeAllowed(8192, 8192));
  EXPECT_FALSE(ScreenSizeAllowed(0, 1080));
}

TEST(PictureSize, ARegionMayHaveAsManyPixelsAsItsScreen) {
  // The kMaxPictureSide + 1 case has only 32,769 pixels and matches its screen, so it is the side
  // length that rules it out.
  struct Case {
    std::int64_t w, h, screenW, screenH;
    bool fits;
  } cases[] = {
      {1920, 1080, 1920, 1080, true},
      {1921, 1080, 1920, 1080, false},
      {1024, 1024, 16, 16, true},  // a megapixel whatever the screen
      {1025, 1024, 16, 16, false},
      {20000, 20000, 1920, 1080, false},
      {kMaxPictureSide + 1, 1, kMaxPictureSide + 1, 1, false},
      {0, 10, 1920, 1080, false},
      {10, 10, 0, 0, true},
  };
  for (const Case& c : cases) {
    // All cases share one EXPECT_EQ, so the trace tells which sizes failed.
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " on " + std::to_string(c.screenW) + "x" +
                 std::to_string(c.screenH));
    EXPECT_EQ(RegionPictureFits(c.w, c.h, c.screenW, c.screenH), c.fits);
  }
}

}  // namespace
}  // namespace korv
