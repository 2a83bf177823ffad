/*
 * Runs VideoSize over a table of kinds, scales and recording sizes, with the expected sides worked
 * out beforehand.
 */
#include <gtest/gtest.h>

#include "export/VideoEncode.h"

namespace korv {
namespace {

TEST(VideoSize, ScalesInProportionEvenForMp4AndWithinTheLimit) {
  struct Case {
    VideoKind kind;
    int scale;
    std::int32_t w, h, wantW, wantH;
  };
  // At 3840x2160 the area is 8294400, so the width shrinks by the root of 4096000 / 8294400, about
  // 0.7027, to 2698. The height is then 1518.125, rounded to 1518. 7680x4320 has the same
  // proportions and ends at the same size.
  const Case cases[] = {
      {VideoKind::Mp4, 0, 1920, 1080, 1920, 1080},
      {VideoKind::Mp4, 0, 61, 45, 61, 45},  // odd sides are the encoder's padding
      {VideoKind::Mp4, 961, 1920, 1080, 960, 540},
      {VideoKind::Mp4, 1001, 1920, 1080, 1000, 564},  // 562.5 rounds to 563, then even
      {VideoKind::Gif, 961, 1920, 1080, 961, 541},
      {VideoKind::Mp4, 1001, 1366, 768, 1000, 562},  // the width even first, then 562.2
      {VideoKind::Gif, 0, 2560, 1600, 2560, 1600},
      {VideoKind::Mp4, 0, 3840, 2160, 2698, 1518},
      {VideoKind::Gif, 3840, 3840, 2160, 2698, 1518},
      {VideoKind::Mp4, 0, 7680, 4320, 2698, 1518},
      {VideoKind::Gif, 0, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    VideoExportOptions o;
    o.kind = c.kind;
    o.scaleWidth = c.scale;
    std::int32_t w = 0, h = 0;
    VideoSize(o, c.w, c.h, w, h);
    EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " scale " << c.scale;
    EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " scale " << c.scale;
    // Checked apart from the wanted sides, so a new row over the limit fails too.
    EXPECT_LE(static_cast<std::int64_t>(w) * h, kMaxVideoPixels);
  }
}

}  // namespace
}  // namespace korv
