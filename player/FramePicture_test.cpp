/*
 * Checks that FramePicture paints raw, PNG and JPEG payloads at the right place and colour,
 * refuses unreadable ones without touching the picture, and yields a record that can be parsed and
 * painted again. A last test covers ReadPayloadShape, which reports size and opacity from a
 * payload's header. The payloads are built by the test helpers, and pixels are compared as
 * 0xRRGGBB values.
 */
#include "player/FramePicture.h"

#include <gtest/gtest.h>

#include "format/FrameRecordReader.h"
#include "format/Palettes.h"
#include "player/PayloadShape.h"
#include "testing/CodecPayload.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/Rgb.h"

namespace korv {
namespace {

using test::Rgb;

// The picture stores blue first, so the bytes are put in reverse order to match the expected
// colours.
std::uint32_t PixelAt(const FramePicture& p, int x, int y) {
  const std::uint8_t* q = p.Row(y) + 3 * x;
  return static_cast<std::uint32_t>(q[2]) << 16 | q[1] << 8 | q[0];
}

Bytes Png(int w, int h, const test::ColourAt& colour) { return test::CodecPng(w, h, colour); }
Bytes Jpeg(int w, int h, Rgb c) { return test::CodecJpeg(w, h, test::Solid(c)); }
Bytes AlphaPng(int w, int h, Rgb c, std::uint8_t a) { return test::TranslucentPng(w, h, c, a); }

const Rgb kRed{220, 30, 30}, kBlue{30, 40, 210}, kGrey{100, 100, 100};

TEST(FramePicture, PaintsEachPayloadKindClippedToThePicture) {
  const Bytes& pal = Palette256();
  // Palette entries take four bytes with blue first, hence the offsets 2, 1 and 0 for red, green
  // and blue.
  const std::uint32_t index9 = static_cast<std::uint32_t>(pal[4 * 9 + 2]) << 16 | pal[4 * 9 + 1] << 8 | pal[4 * 9];
  struct Case {
    const char* name;
    Bytes payload;
    // For the 16-bit case, five-bit red 31 widens to 0xFF and green 16 to 0x84.
    std::uint32_t colour;  // what the region shows
    // Largest difference allowed: JPEG is lossy and gets 8, the blended case gets 1 for rounding,
    // and the rest must match exactly.
    int tolerance;
  } cases[] = {
      {"raw 24", test::RawPayload(24, 5, 4, [](int, int) { return 0x123456u; }), 0x123456, 0},
      {"raw 32", test::RawPayload(32, 5, 4, [](int, int) { return 0x654321u; }), 0x654321, 0},
      {"raw 16", test::RawPayload(16, 5, 4, [](int, int) { return (31u << 10) | (16u << 5); }), 0xFF8400, 0},
      {"raw 8 with its table put back", test::RawPayload(8, 5, 4, [](int, int) { return 9u; }), index9, 0},
      {"png", Png(5, 4, test::Solid(kRed)), kRed, 0},
      {"jpeg", Jpeg(5, 4, kBlue), kBlue, 8},
      {"png at half alpha over grey", AlphaPng(5, 4, kRed, 128), Rgb{160, 65, 65}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePicture p;
    ASSERT_TRUE(p.Reset(8, 6));
    // Grey rather than Reset's black, so that the half-transparent case shows a real blend and
    // stray writes outside the region are noticed.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) std::fill_n(p.Row(y) + 3 * x, 3, 100);
    // Two columns and one row hang over the left and bottom edges.
    ASSERT_TRUE(p.Paint(-2, 3, c.payload.data(), c.payload.size()));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        // Five columns from -2 leave columns 0 to 2, and four rows from 3 leave rows 3 to 5 of the
        // six.
        const bool inside = x < 3 && y >= 3;
        EXPECT_TRUE(test::Near(PixelAt(p, x, y), inside ? c.colour : kGrey, c.tolerance)) << x << "," << y;
      }
  }
}

TEST(FramePicture, RefusesWhatNoDecoderTakes) {
  FramePicture p;
  ASSERT_TRUE(p.Reset(4, 4));
  Bytes cut = test::RawPayload(24, 4, 4, [](int, int) { return 0xFFFFFFu; });
  cut.resize(cut.size() - 1);  // rows past the bytes
  // Begins with n, not BM, so it goes to DecodePicture.
  const Bytes garbage = ToBytes("neither a bitmap nor a picture");
  EXPECT_FALSE(p.Paint(0, 0, cut.data(), cut.size()));
  EXPECT_FALSE(p.Paint(0, 0, garbage.data(), garbage.size()));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(p, x, y), 0u);
}

TEST(FramePicture, ItsRecordIsAKeyFrameOfThePicture) {
  FramePicture p;
  ASSERT_TRUE(p.Reset(7, 5));
  // Each pixel gets its own value, so a flipped or shifted row would show. The largest factor is
  // 34, and 34 * 3 = 102 still fits a byte, so no channel carries into the next. Seven columns
  // also need row padding.
  const Bytes record = test::MakeRecord({{0, 0, test::RawPayload(24, 7, 5, [](int x, int y) { return 0x010203u * (x + 7 * y); })},
                                         {2, 1, Png(3, 2, test::Solid(kRed))}});  // the later region wins
  p.PaintRecord(record.data(), record.size());
  const ParsedRecord parsed = ParseFrameRecord(p.record().data(), p.record().size());
  ASSERT_EQ(parsed.regions.size(), 1u);
  EXPECT_EQ(parsed.regions[0].x, 0);
  EXPECT_EQ(parsed.regions[0].y, 0);
  FramePicture again;
  ASSERT_TRUE(again.Reset(7, 5));
  again.PaintRecord(p.record().data(), p.record().size());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      // The PNG of 3 x 2 at (2, 1) covers columns 2 to 4 and rows 1 and 2.
      const bool red = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(PixelAt(again, x, y), red ? static_cast<std::uint32_t>(kRed) : 0x010203u * (x + 7 * y)) << x << "," << y;
    }
}

TEST(PayloadShape, ReadsTheSizeFromTheHeaderAlone) {
  Bytes cut = Png(9, 7, test::Solid(kRed));
  // Thirty bytes hold the PNG signature and all of the IHDR data, size included, but only one of
  // its four checksum bytes; the reader is expected to refuse it even so.
  cut.resize(30);
  struct Case {
    const char* name;
    Bytes payload;
    bool known;
    std::int32_t w, h;
    // Expected false for a PNG with an alpha channel even when every pixel has alpha 255, because
    // the pixels are not looked at.
    bool opaque;
  } cases[] = {
      {"raw 8", test::RawPayload(8, 9, 7, [](int, int) { return 1u; }), true, 9, 7, true},
      {"raw 24", test::RawPayload(24, 9, 7, [](int, int) { return 1u; }), true, 9, 7, true},
      {"png", Png(9, 7, test::Solid(kRed)), true, 9, 7, true},
      {"png with alpha", AlphaPng(9, 7, kRed, 255), true, 9, 7, false},
      {"jpeg", Jpeg(9, 7, kBlue), true, 9, 7, true},
      {"png cut in its header", cut, false, 0, 0, false},
      {"garbage", ToBytes("BM but far too short"), false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PayloadShape s;
    EXPECT_EQ(ReadPayloadShape(c.payload.data(), c.payload.size(), s), c.known);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
    EXPECT_EQ(s.opaque, c.opaque);
  }
}

}  // namespace
}  // namespace korv
