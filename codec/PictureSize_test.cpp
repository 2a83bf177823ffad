#include "codec/PictureSize.h"

#include <gtest/gtest.h>

#include "codec/PixelView.h"
#include "testing/BlankPng.h"
#include "testing/CodecPayload.h"
#include "testing/RawPayload.h"

namespace korv {
namespace {

std::uint32_t Grey(int, int) { return 0x5a5a5a; }

TEST(PictureSize, HeadersTellTheirSizeWithoutDecoding) {
  struct Case {
    const char* name;
    Bytes file;
    std::int64_t w, h;
  } cases[] = {
      {"bitmap", test::RawPayload(24, 7, 5, [](int, int) { return 0u; }), 7, 5},
      {"png", test::CodecPng(13, 9, Grey), 13, 9},
      {"jpeg", test::CodecJpeg(21, 17, Grey), 21, 17},
      {"blank png", test::BlankPng(20000), 20000, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t w = 0, h = 0;
    ASSERT_TRUE(DeclaredPictureSize(c.file.data(), c.file.size(), w, h));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // Cut before the size: nothing is told.
    EXPECT_FALSE(DeclaredPictureSize(c.file.data(), 12, w, h));
  }
  const Bytes other = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
  std::int64_t w = 0, h = 0;
  EXPECT_FALSE(DeclaredPictureSize(other.data(), other.size(), w, h));
}

TEST(PictureSize, AScreenIsAtMost32Megapixels) {
  EXPECT_TRUE(ScreenSizeAllowed(1920, 1080));
  EXPECT_TRUE(ScreenSizeAllowed(7680, 4320));
  EXPECT_TRUE(ScreenSizeAllowed(8192, 4096));
  EXPECT_FALSE(ScreenSizeAllowed(8192, 4097));
  EXPECT_FALSE(ScreenSizeAllowed(8192, 8192));  // a picture may be that large, a screen not
  EXPECT_TRUE(PictureSizeAllowed(8192, 8192));
  EXPECT_FALSE(ScreenSizeAllowed(0, 1080));
}

TEST(PictureSize, ARegionMayHaveAsManyPixelsAsItsScreen) {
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
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " on " + std::to_string(c.screenW) + "x" +
                 std::to_string(c.screenH));
    EXPECT_EQ(RegionPictureFits(c.w, c.h, c.screenW, c.screenH), c.fits);
  }
}

}  // namespace
}  // namespace korv
