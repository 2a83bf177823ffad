/*
 * Drives frame jobs and the choice of encoder with synthetic pixels whose values can be computed
 * again. A Surface fills a capture buffer and reads back what a decoder should show; JobOf copies
 * fixed regions out of it into a job, which is encoded and compared with the writer's own record
 * or decoded and compared pixel by pixel. Fakes replaces the encoders where a test is about which
 * payload is chosen rather than about its picture.
 */
#include "capture/FrameJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codec/DecodedPicture.h"
#include "format/FrameRecordReader.h"
#include "format/Palettes.h"
#include "format/Separators.h"

namespace korv {
namespace {

// A linear congruential step that wraps at 32 bits. The low bits of such a sequence repeat
// quickly, so the lowest 8 are dropped; the fixed seeds make each run see the same bytes.
std::uint32_t Next(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// A capture surface of W x H screen pixels laid out as the engine's: 2H + 1
// rows, bottom-up, screen row y at surface row y + 1. Bytes are noise, so
// that a swapped channel, a flipped row or a shifted column shows; `blocks`
// gives the screen flat 8 x 8 blocks instead (JPEG's fair case), the row
// padding staying noise.
struct Surface {
  std::int32_t w, h, bits, stride;
  std::vector<std::uint8_t> bytes;
  Surface(std::int32_t width, std::int32_t height, std::int32_t depth, bool blocks = false)
      : w(width), h(height), bits(depth), stride(DibRowBytes(width, depth)),
        bytes(static_cast<std::size_t>(stride) * (2 * height + 1)) {
    std::uint32_t seed = 977u * depth + width;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(Next(seed));
    if (!blocks) return;
    // One colour per block, with partial blocks counted: 72 x 18 pixels need 9 x 3.
    std::vector<std::uint32_t> block(static_cast<std::size_t>((w + 7) / 8) * ((h + 7) / 8));
    for (auto& v : block) v = Next(seed);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) Set(x, y, block[static_cast<std::size_t>(y / 8) * ((w + 7) / 8) + x / 8]);
  }
  void Set(std::int32_t x, std::int32_t y, std::uint32_t v) {
    std::uint8_t* p = Row(y);
    if (bits <= 8) {
      // The leftmost pixel sits in the highest bits: at 4 bits x = 1 gives shift 0, and at 1 bit x
      // = 10 gives bit 5 of byte 1.
      const int shift = 8 - bits * (x % (8 / bits) + 1);
      const unsigned mask = ((1u << bits) - 1) << shift;
      std::uint8_t& b = p[x * bits / 8];
      b = static_cast<std::uint8_t>((b & ~mask) | ((v << shift) & mask));
    } else {
      for (int k = 0; k < bits / 8; ++k) p[x * (bits / 8) + k] = static_cast<std::uint8_t>(v >> (8 * k));
      // Bit 15 belongs to no channel, as Rgb reads 5 bits each for red, green and blue.
      if (bits == 16) p[2 * x + 1] &= 0x7F;
    }
  }
  SurfaceView View() const { return {bytes.data(), w, 2 * h + 1, stride, bits}; }
  // Screen row y is surface row y + 1, counted from the end of the buffer: for h = 18, row 0 is at
  // buffer row 35 and row 17 at 18. A higher y is a lower address.
  std::uint8_t* Row(std::int32_t y) { return bytes.data() + static_cast<std::size_t>(2 * h - 1 - y) * stride; }
  // Screen pixel (x, y) as red, green, blue, as a decoder shows it.
  std::uint32_t Rgb(std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = Row(y);
    switch (bits) {
      case 1: case 4: case 8: {
        const int shift = 8 - bits * (x % (8 / bits) + 1);
        const unsigned index = (p[x * bits / 8] >> shift) & ((1u << bits) - 1);
        const std::uint8_t* q = PaletteForDepth(bits)->data() + 4 * index;
        return (q[2] << 16) | (q[1] << 8) | q[0];
      }
      case 16: {
        const unsigned v = p[2 * x] | (p[2 * x + 1] << 8);
        // Copies the top bits into the low ones so that 31 becomes 255 rather than 248; 16 becomes
        // 132.
        auto widen = [](unsigned c) { return (c << 3) | (c >> 2); };
        return (widen((v >> 10) & 31) << 16) | (widen((v >> 5) & 31) << 8) | widen(v & 31);
      }
      default: {
        const std::uint8_t* q = p + x * (bits / 8);
        return (q[2] << 16) | (q[1] << 8) | q[0];
      }
    }
  }
};

// Each left is a multiple of 8, so a region starts on a whole byte even at 1 bit. The width of 17
// makes the last one end inside a byte at 1 and 4 bits.
const ChangeRect kRegions[] = {{16, 3, 48, 11}, {0, 0, 72, 18}, {40, 7, 57, 9}};

FrameJob JobOf(const Surface& s, std::int32_t format, std::int32_t quality) {
  FrameJob job;
  job.Start(s.bits, format, quality, static_cast<std::int32_t>(std::size(kRegions)));
  for (const ChangeRect& r : kRegions) job.AddRegion(s.View(), 1, r);
  return job;
}

TEST(FrameJob, RawJobGivesTheRecordTheWriterGives) {
  for (std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
    Surface s(72, 18, depth);
    FrameJob job = JobOf(s, kFormatRaw, 30);
    EncodeJob(job, LibraryEncoders());
    FrameRecordWriter writer;
    writer.Start(static_cast<std::int32_t>(std::size(kRegions)));
    for (const ChangeRect& r : kRegions) writer.AppendRaw(s.View(), 1, r.left, r.top, r.right, r.bottom);
    // FinishJob rebuilds the record from the noted offsets, so equal bytes show that offsets,
    // lengths and directory agree with the writer.
    EXPECT_EQ(job.record, writer.Finish()) << depth << " bits";
  }
}

struct RoundTrip {
  std::int32_t format, depth, tolerance;
};

TEST(FrameJob, EncodedRegionsDecodeToTheirPixels) {
  const RoundTrip cases[] = {{kFormatPng, 1, 0},   {kFormatPng, 4, 0},   {kFormatPng, 8, 0},
                             {kFormatPng, 16, 0},  {kFormatPng, 24, 0},  {kFormatPng, 32, 0},
                             {kFormatJpeg, 1, 12}, {kFormatJpeg, 8, 12}, {kFormatJpeg, 16, 12},
                             {kFormatJpeg, 24, 12}, {kFormatJpeg, 32, 12}};
  for (const RoundTrip& c : cases) {
    Surface s(72, 18, c.depth, c.format == kFormatJpeg);
    FrameJob job = JobOf(s, c.format, 100);
    EncodeJob(job, LibraryEncoders());
    const ParsedRecord parsed = ParseFrameRecord(job.record.data(), job.record.size());
    ASSERT_EQ(parsed.regions.size(), std::size(kRegions));
    for (std::size_t i = 0; i < parsed.regions.size(); ++i) {
      const RecordRegion& region = parsed.regions[i];
      const ChangeRect& r = kRegions[i];
      EXPECT_EQ(region.x, r.left);
      EXPECT_EQ(region.y, r.top);
      DecodedPicture picture;
      ASSERT_TRUE(DecodePicture(region.payload, region.payloadSize, picture)) << c.format << "/" << c.depth;
      // The size asserts stop the test before a wrong size could index past the decoded pixels.
      ASSERT_EQ(picture.width, r.right - r.left);
      ASSERT_EQ(picture.height, r.bottom - r.top);
      long long lumaTotal = 0;
      int worst = 0;
      // The weights add up to 1000, so white stays 255.
      auto luma = [](int b, int g, int r) { return (114 * b + 587 * g + 299 * r) / 1000; };
      for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
          const std::uint8_t* p = picture.pixels.data() + 4 * (static_cast<std::size_t>(y) * picture.width + x);
          const std::uint32_t want = s.Rgb(r.left + x, r.top + y);
          const int wb = want & 255, wg = (want >> 8) & 255, wr = (want >> 16) & 255;
          worst = std::max({worst, std::abs(p[0] - wb), std::abs(p[1] - wg), std::abs(p[2] - wr)});
          lumaTotal += std::abs(luma(p[0], p[1], p[2]) - luma(wb, wg, wr));
        }
      if (c.format == kFormatPng) {
        EXPECT_EQ(worst, 0) << c.depth << " bits, region " << i;
      } else {
        // Colour is sampled at half resolution; brightness is kept close.
        EXPECT_LE(lumaTotal / (picture.width * picture.height), c.tolerance) << c.depth << " bits, region " << i;
      }
    }
  }
}

// Encoders that say which of them made a payload; `sep` makes one put a
// separator into it and `fail` makes it fail.
struct Fakes {
  bool jpegFails = false, jpegSep = false, pngFails = false, pngSep = false, fallbackFails = false;
  RegionEncoders Make() const {
    auto payload = [](char who, bool sep, Bytes& out) {
      // The first byte names the encoder: capitals for the jpeg and png members, small letters for
      // the fallback.
      out.assign({static_cast<std::uint8_t>(who), 1, 2, 3});
      if (sep) out.insert(out.end(), FrameSeparator().begin(), FrameSeparator().end());
      return true;
    };
    // The encoders capture this copy, not `this`, so they stay usable after the Fakes object is
    // gone.
    const Fakes f = *this;
    RegionEncoders e;
    e.jpeg = [f, payload](const PixelView&, std::int32_t, Bytes& out) {
      return !f.jpegFails && payload('J', f.jpegSep, out);
    };
    e.png = [f, payload](const PixelView&, Bytes& out) { return !f.pngFails && payload('P', f.pngSep, out); };
    e.fallback = [f, payload](const PixelView&, std::int32_t format, std::int32_t, Bytes& out) {
      return !f.fallbackFails && payload(format == kFormatJpeg ? 'j' : 'p', false, out);
    };
    return e;
  }
};

TEST(RegionEncoder, ChoosesThePayloadThatHoldsNoSeparator) {
  struct Case {
    const char* name;
    std::int32_t format;
    bool separatorInPixels;
    Fakes fakes;
    char want;  // first payload byte, or 0 for the raw payload
  } cases[] = {
      {"raw", kFormatRaw, false, {}, 0},
      {"raw with a separator goes PNG", kFormatRaw, true, {}, 'P'},
      {"and GDI+ when the library fails", kFormatRaw, true, {.pngFails = true}, 'p'},
      {"jpeg", kFormatJpeg, false, {}, 'J'},
      {"jpeg falls back", kFormatJpeg, false, {.jpegFails = true}, 'j'},
      {"jpeg with a separator goes PNG", kFormatJpeg, false, {.jpegSep = true}, 'P'},
      {"and then raw", kFormatJpeg, false, {.jpegSep = true, .pngSep = true}, 0},
      {"no encoder works: raw", kFormatJpeg, false, {.jpegFails = true, .fallbackFails = true}, 0},
      {"png", kFormatPng, false, {}, 'P'},
      {"png falls back", kFormatPng, false, {.pngFails = true}, 'p'},
      {"png with a separator: raw", kFormatPng, false, {.pngSep = true}, 0},
  };
  // PNG stands in for a JPEG or raw payload that holds a separator, not for a JPEG that failed:
  // when both jpeg and fallback fail the result is raw, though the fake PNG encoder would work.
  for (const Case& c : cases) {
    Surface s(32, 4, 8);
    if (c.separatorInPixels) std::memcpy(s.Row(2) + 9, FrameSeparator().data(), FrameSeparator().size());
    const PixelView view = PixelView::BottomUp(s.Row(3), 32, 4, 8, s.stride);
    Bytes out;
    const bool encoded = EncodeRegionPayload(view, s.stride, c.format, 30, c.fakes.Make(), out);
    EXPECT_EQ(encoded, c.want != 0) << c.name;
    if (encoded) {
      EXPECT_EQ(static_cast<char>(out.at(0)), c.want) << c.name;
    }
  }
}

TEST(RegionEncoder, FindsASeparatorAcrossRowsAndInThePadding) {
  Surface s(40, 6, 8);  // row bytes 40
  const std::string_view sep = FieldSeparator();
  // The first half ends screen row 3, the rest starts row 2: the payload
  // holds the rows bottom-up, so the halves meet in it.
  const PixelView view = PixelView::BottomUp(s.Row(5), 40, 6, 8, s.stride);
  // Bytes 33 to 39 end row 3, and row 2 follows directly in memory.
  std::memcpy(s.Row(3) + 33, sep.data(), 7);
  std::memcpy(s.Row(2), sep.data() + 7, 7);
  EXPECT_TRUE(RawPayloadHasSeparator(view, s.stride));
  // Equal width and depth give an equal seed, so this holds the noise s had before the two copies;
  // the match above came from them.
  Surface clean(40, 6, 8);
  EXPECT_FALSE(RawPayloadHasSeparator(PixelView::BottomUp(clean.Row(5), 40, 6, 8, clean.stride), clean.stride));
  // Width 38 leaves 2 bytes of padding a row; they are part of the payload.
  std::memcpy(clean.Row(4) + 26, sep.data(), sep.size());
  // A scan that stopped after the 38 pixel bytes of each row would miss this one, since its end
  // lies in bytes 38 and 39.
  EXPECT_TRUE(RawPayloadHasSeparator(PixelView::BottomUp(clean.Row(5), 38, 6, 8, clean.stride), clean.stride));
}

TEST(FrameJob, UnproducedJobHasNoRecordAndAnEmptyOneTheMarker) {
  FrameJob job;
  job.Clear();
  EncodeJob(job, LibraryEncoders());
  EXPECT_TRUE(job.record.empty());
  // Started with no regions, the job still counts as produced: the directory has 0 bytes and the
  // marker is all that is written.
  job.Start(24, kFormatPng, 30, 0);
  EncodeJob(job, LibraryEncoders());
  EXPECT_EQ(job.record, Bytes(std::begin(kFrameMarker), std::end(kFrameMarker)));
}

}  // namespace
}  // namespace korv
