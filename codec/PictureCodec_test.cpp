/*
 * Checks that pictures survive the PNG and JPEG encoders and DecodePicture, and that libpng itself
 * can read the PNGs. MakePicture builds a DIB with a view into it, PaintColours or PaintRuns may
 * recolour the pixels, an encoder turns the view into bytes, and the decoded BGRA is held against
 * what SourceBgr reads from the DIB. Other tests give DecodePicture cut, damaged or hand-built
 * files, made with InsertChunk and BuildPng or altered by WithPngSize and WithJpegSize. The random
 * numbers start from fixed seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/DecodedPicture.h"
#include "codec/JpegCodec.h"
#include "codec/PixelView.h"
#include "codec/PngCodec.h"

namespace korv {
namespace {

// Noise fills pixels and palette at random, for exact comparisons; Smooth gives gradients that a
// lossy codec can reproduce within a tolerance.
enum class Content { Noise, Smooth };

// The view points into `bits` and `palette`, so it is valid only while this object lives. A copy's
// view would still point into the original's buffers.
struct TestPicture {
  std::vector<std::uint8_t> bits;
  Bytes palette;
  PixelView view;
};

// A linear congruential generator modulo 2^32. The low 8 bits are dropped because they repeat
// after at most 256 steps, which leaves 24 bits.
std::uint32_t Next(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// A DIB with padded rows (the padding and unused low bits hold noise, which
// no encoder may use). Smooth pictures rise in red to the right and in blue
// downwards, so that swapped channels or flipped rows show.
TestPicture MakePicture(int bpp, int width, int height, bool bottomUp, Content content) {
  TestPicture p;
  // Rounded up to 4 bytes as in a DIB, plus 4 more, so that the stride cannot be worked out from
  // the width: 13 pixels of 1 bit take 8 bytes, not 4.
  const std::ptrdiff_t rowBytes = ((width * bpp + 31) / 32) * 4 + 4;
  std::uint32_t seed = 7u * bpp + width;
  p.bits.resize(static_cast<std::size_t>(rowBytes) * height);
  for (auto& b : p.bits) b = static_cast<std::uint8_t>(Next(seed));
  if (bpp <= 8) {
    const int entries = 1 << bpp;
    for (int i = 0; i < entries; ++i) {
      const int t = entries == 1 ? 0 : i * 255 / (entries - 1);
      // Entry 0 is pure blue and the last pure red over a constant green of 96, so a palette read
      // in the wrong byte order shows.
      const std::uint8_t bgr0[4] = {static_cast<std::uint8_t>(255 - t), 96, static_cast<std::uint8_t>(t), 0};
      if (content == Content::Noise)
        for (int k = 0; k < 3; ++k) p.palette.push_back(static_cast<std::uint8_t>(Next(seed)));
      else
        p.palette.insert(p.palette.end(), bgr0, bgr0 + 3);
      p.palette.push_back(0);
    }
  }
  // Row y as seen on screen: bottom-up, row 0 is the last one in memory.
  auto row = [&](int y) { return p.bits.data() + (bottomUp ? height - 1 - y : y) * rowBytes; };
  if (content == Content::Smooth) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Smooth needs at least 2 pixels each way, or these divisions are by zero.
        const int r = x * 255 / (width - 1), b = y * 255 / (height - 1), g = 128;
        std::uint8_t* q = row(y);
        if (bpp <= 8) {
          // Stays below 1 << bpp since x < width. With 1 bit and 79 pixels, x = 39 gives 78 / 79 =
          // 0 and x = 40 gives 80 / 79 = 1. Only x counts, so indexed pictures do not change
          // downwards.
          const int index = (x * (1 << bpp)) / width;  // the palette runs blue to red
          // The leftmost pixel takes the highest bits: at 4 bits, x = 0 is shifted by 4 and x = 1
          // by 0.
          const int shift = 8 - bpp * (x % (8 / bpp) + 1);
          std::uint8_t& byte = q[x * bpp / 8];
          // Clears just this pixel's bits first, as the byte holds noise and, below 8 bits, its
          // neighbours too.
          byte = static_cast<std::uint8_t>((byte & ~(((1 << bpp) - 1) << shift)) | (index << shift));
        } else if (bpp == 16) {
          // Red in bits 10 to 14, green in 5 to 9, blue in 0 to 4, stored low byte first.
          const unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
          q[2 * x] = static_cast<std::uint8_t>(v);
          q[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        } else {
          std::uint8_t* px = q + x * (bpp / 8);
          px[0] = static_cast<std::uint8_t>(b);
          px[1] = static_cast<std::uint8_t>(g);
          px[2] = static_cast<std::uint8_t>(r);
        }
      }
  }
  p.view.width = width;
  p.view.height = height;
  p.view.bitsPerPixel = bpp;
  p.view.top = row(0);
  // A negative stride makes Row step back through memory from the top row, which lies last.
  p.view.stride = bottomUp ? -rowBytes : rowBytes;
  if (bpp <= 8) {
    p.view.palette = p.palette.data();
    p.view.paletteEntries = static_cast<std::int32_t>(p.palette.size() / 4);
  }
  // The geometry worked out here by hand also checks PixelView::BottomUp, which must find the same
  // top row and stride.
  if (bottomUp) {
    const PixelView up = PixelView::BottomUp(p.bits.data(), width, height, bpp, rowBytes);
    EXPECT_EQ(up.top, p.view.top);
    EXPECT_EQ(up.stride, p.view.stride);
  }
  return p;
}

// Blue, green, red of a source pixel, read from the DIB bytes.
std::array<int, 3> SourceBgr(const PixelView& v, int x, int y) {
  // Works from the raw bytes and shares no code with the encoders, so a mistake of theirs is not
  // repeated in the expected value.
  const std::uint8_t* row = v.Row(y);
  const int bpp = v.bitsPerPixel;
  if (bpp <= 8) {
    const int index = (row[x * bpp / 8] >> (8 - bpp * (x % (8 / bpp) + 1))) & ((1 << bpp) - 1);
    const std::uint8_t* q = v.palette + 4 * index;
    return {q[0], q[1], q[2]};
  }
  if (bpp == 16) {
    const int p = row[2 * x] | (row[2 * x + 1] << 8);
    // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
    // 255 and 16 becomes 128 | 4 = 132. The exact PNG comparisons hold the codec to this same
    // widening.
    auto widen = [](int c) { return (c << 3) | (c >> 2); };
    return {widen(p & 31), widen((p >> 5) & 31), widen((p >> 10) & 31)};
  }
  const std::uint8_t* px = row + x * (bpp / 8);
  return {px[0], px[1], px[2]};
}

// `mean` and `max` are over the single channels of all pixels, without alpha; `opaque` turns false
// at the first alpha other than 255.
struct Difference {
  double mean = 0;
  int max = 0;
  bool opaque = true;
};

// Takes d.pixels as tightly packed BGRA of the view's size. The size is not checked here, so a
// smaller decoded picture would be read past its end.
Difference Compare(const PixelView& v, const DecodedPicture& d) {
  Difference diff;
  long long sum = 0;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      const std::uint8_t* got = &d.pixels[(static_cast<std::size_t>(y) * d.width + x) * 4];
      const auto want = SourceBgr(v, x, y);
      for (int c = 0; c < 3; ++c) {
        const int e = std::abs(got[c] - want[c]);
        sum += e;
        diff.max = std::max(diff.max, e);
      }
      diff.opaque = diff.opaque && got[3] == 255;
    }
  diff.mean = static_cast<double>(sum) / (3.0 * v.width * v.height);
  return diff;
}

// One picture to build; kShapes feeds the same list to the PNG and JPEG round trips.
struct Shape {
  int bpp, width, height;
  bool bottomUp;
};

std::string Describe(const Shape& s) {
  return std::to_string(s.bpp) + " bits " + std::to_string(s.width) + "x" + std::to_string(s.height) +
         (s.bottomUp ? " bottom-up" : " top-down");
}

// Widths that do and do not fill their last byte, single pixels and single columns, in both row
// orders. The last three have 800 pixels each, enough to pass the 256 colours of a palette.
const Shape kShapes[] = {
    {1, 13, 5, false}, {1, 1, 1, true},   {4, 7, 4, true},   {4, 16, 3, false},
    {8, 31, 6, false}, {8, 2, 9, true},   {16, 5, 7, true},  {16, 64, 2, false},
    {24, 17, 3, true}, {24, 1, 4, false}, {32, 33, 9, false}, {32, 3, 1, true},
    // Noise of more than 256 colours
    {16, 40, 20, true}, {24, 40, 20, false}, {32, 40, 20, true},
};

TEST(PngCodec, RoundTripsEveryDepthExactly) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(Describe(s));
    const TestPicture p = MakePicture(s.bpp, s.width, s.height, s.bottomUp, Content::Noise);
    Bytes png;
    ASSERT_TRUE(EncodePng(p.view, png));
    DecodedPicture d;
    ASSERT_TRUE(DecodePicture(png.data(), png.size(), d));
    // ASSERT and not EXPECT, since Compare indexes the pixels by these sizes.
    ASSERT_EQ(d.width, s.width);
    ASSERT_EQ(d.height, s.height);
    ASSERT_EQ(d.pixels.size(), static_cast<std::size_t>(s.width) * s.height * 4);
    const Difference diff = Compare(p.view, d);
    // PNG is lossless, so not a single channel may be off by one.
    EXPECT_EQ(diff.max, 0);
    EXPECT_TRUE(diff.opaque);
  }
}

TEST(PngCodec, PaletteDepthsStayPalettePngs) {
  // IHDR's bit depth and colour type sit at offsets 24 and 25.
  const struct { int bpp, depth; } cases[] = {{1, 1}, {4, 4}, {8, 8}};
  // Colour type 3 is a palette picture. Its depth must be the source's own, even where 18 pixels
  // use few of the 256 entries.
  for (const auto& c : cases) {
    const TestPicture p = MakePicture(c.bpp, 9, 2, false, Content::Noise);
    Bytes png;
    ASSERT_TRUE(EncodePng(p.view, png));
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], c.depth) << c.bpp;
    EXPECT_EQ(png[25], 3) << c.bpp;
  }
}

// Pixel i of the picture takes colour i mod n of n distinct colours (distinct
// at 5-5-5 too), so that the last colour only turns up in the last pixels.
void PaintColours(TestPicture& p, int n) {
  // The view hands out const bytes, but they belong to p.bits, which is not const, so casting the
  // const away to write is allowed.
  const PixelView& v = p.view;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      const int k = (y * v.width + x) % n;
      auto* px = const_cast<std::uint8_t*>(v.Row(y)) + x * (v.bitsPerPixel / 8);
      if (v.bitsPerPixel == 16) {
        // k * 3 is the 15-bit value itself: k = 256 gives 768, stored as 0x00, 0x03. The largest,
        // 899 * 3 = 2697, stays clear of bit 15.
        px[0] = static_cast<std::uint8_t>(k * 3);
        px[1] = static_cast<std::uint8_t>(((k * 3) >> 8) | (px[1] & 0x80));  // the unused bit keeps its noise
      } else {
        // Distinct because 3 is odd: k * 3 repeats in a byte only after 256 steps, and by then k
        // >> 4 has moved on by 16. At 32 bits the fourth byte keeps its noise, which must not
        // count as a colour.
        px[0] = static_cast<std::uint8_t>(k * 3);
        px[1] = static_cast<std::uint8_t>(k >> 4);
        px[2] = static_cast<std::uint8_t>(200 - k % 7);
      }
    }
}

// Runs of 1 to 9 pixels of each colour, ending at every offset of a row
// (white among them, at 24 bits the bytes of four white pixels are all 0xFF).
void PaintRuns(TestPicture& p, int n) {
  const PixelView& v = p.view;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      // Row y has runs of 1 + (y + 3) % 9 pixels: 4 in row 0, 9 in row 5, 1 in row 6. Adding y
      // starts each row on another colour than the one above.
      const int k = (x / (1 + (y + 3) % 9) + y) % n;  // the first row starts with four whites
      auto* px = const_cast<std::uint8_t*>(v.Row(y)) + x * (v.bitsPerPixel / 8);
      const std::uint8_t level = k == 0 ? 255 : static_cast<std::uint8_t>(k * 8);
      if (v.bitsPerPixel == 16) {
        // k * 33 puts k into both blue and green. With k up to 29 that is at most 957, so only k =
        // 0 is white.
        const unsigned c = k == 0 ? 0x7FFFu : static_cast<unsigned>(k * 33);
        px[0] = static_cast<std::uint8_t>(c);
        px[1] = static_cast<std::uint8_t>((c >> 8) | (px[1] & 0x80));  // the unused bit keeps its noise
      } else {
        px[0] = px[1] = px[2] = level;
      }
    }
}

// The counts stand on both sides of each step in depth: 2 and 3, 4 and 5, 16 and 17, 256 and 257.
// Past 256 the file must turn to 8-bit RGB, colour type 2. The 31 x 30 = 930 pixels are enough for
// all 900 colours to appear.
TEST(PngCodec, FewColoursBecomePalettePngsOfTheFewestBits) {
  const struct { int colours, depth, colorType; } cases[] = {
      {1, 1, 3}, {2, 1, 3}, {3, 2, 3}, {4, 2, 3}, {5, 4, 3}, {16, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 2}, {900, 8, 2},
  };
  for (int bpp : {16, 24, 32})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(bpp) + " bits, " + std::to_string(c.colours) + " colours");
      // 31 wide, so that packed rows end inside a byte.
      TestPicture p = MakePicture(bpp, 31, 30, bpp != 24, Content::Noise);
      PaintColours(p, c.colours);
      Bytes png;
      ASSERT_TRUE(EncodePng(p.view, png));
      // Guards the reads of bytes 24 and 25 below.
      ASSERT_GT(png.size(), 26u);
      EXPECT_EQ(png[24], c.depth);
      EXPECT_EQ(png[25], c.colorType);
      DecodedPicture d;
      ASSERT_TRUE(DecodePicture(png.data(), png.size(), d));
      EXPECT_EQ(Compare(p.view, d).max, 0);
    }
}

// 1 and 300 colours lie on either side of the palette limit; EncodeRgbPng must write colour type 2
// for both, where EncodePng would choose a palette for the first.
TEST(PngCodec, RgbPngsStayRgbHoweverFewTheColours) {
  for (int bpp : {16, 24, 32})
    for (int colours : {1, 300}) {
      SCOPED_TRACE(std::to_string(bpp) + " bits, " + std::to_string(colours) + " colours");
      TestPicture p = MakePicture(bpp, 31, 30, bpp != 24, Content::Noise);
      PaintColours(p, colours);
      Bytes png;
      ASSERT_TRUE(EncodeRgbPng(p.view, png));
      ASSERT_GT(png.size(), 26u);
      EXPECT_EQ(png[24], 8);
      EXPECT_EQ(png[25], 2);
      DecodedPicture d;
      ASSERT_TRUE(DecodePicture(png.data(), png.size(), d));
      EXPECT_EQ(Compare(p.view, d).max, 0);
    }
}

TEST(PngCodec, RunsOfOneColourKeepEveryPixel) {
  for (int bpp : {16, 24, 32})
    for (int colours : {2, 5, 30}) {
      SCOPED_TRACE(std::to_string(bpp) + " bits, " + std::to_string(colours) + " colours");
      // 27 rows take each run length from 1 to 9 three times, and 37 pixels is a multiple of none
      // of them but 1, so the last run of a row is mostly cut short.
      TestPicture p = MakePicture(bpp, 37, 27, true, Content::Noise);
      PaintRuns(p, colours);
      Bytes png;
      ASSERT_TRUE(EncodePng(p.view, png));
      EXPECT_EQ(png[25], 3);
      DecodedPicture d;
      ASSERT_TRUE(DecodePicture(png.data(), png.size(), d));
      EXPECT_EQ(Compare(p.view, d).max, 0);
    }
  // Rows that end in a run of one colour, then rows of black (all bits zero).
  for (int bpp : {16, 24, 32})
    for (int width : {24, 27}) {
      SCOPED_TRACE(std::to_string(bpp) + " bits, " + std::to_string(width) + " wide");
      TestPicture p = MakePicture(bpp, width, 6, true, Content::Noise);
      // Sets the pixel bytes only; the padding after them is still noise, so a run followed past
      // the end of its row meets other bytes. Of the two widths, 24 is a multiple of 8 and 27 is
      // not.
      const PixelView& v = p.view;
      for (int y = 0; y < v.height; ++y)
        std::memset(const_cast<std::uint8_t*>(v.Row(y)), y < 3 ? 0x42 : 0, static_cast<std::size_t>(width) * (bpp / 8));
      Bytes png;
      ASSERT_TRUE(EncodePng(v, png));
      DecodedPicture d;
      ASSERT_TRUE(DecodePicture(png.data(), png.size(), d));
      EXPECT_EQ(Compare(v, d).max, 0);
    }
}

// `ok` is set last, after the whole file has been read, so any libpng error leaves it false.
struct LibpngRead {
  bool ok = false;
  int depth = 0, colorType = 0, width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // top row first
};

// libpng requires that an error handler does not return; this one jumps back to the setjmp in
// ReadWithLibpng.
void LibpngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void LibpngWarning(png_structp, png_const_charp) {}

// The file and how far it has been read; libpng hands it back to ReadMemory through its io
// pointer.
struct MemoryRead {
  const Bytes* file;
  std::size_t at;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* m = static_cast<MemoryRead*>(png_get_io_ptr(png));
  // `at` never passes the size, so the subtraction cannot wrap, as at + n could. png_error does
  // not return, so nothing is copied from a file that is too short.
  if (n > m->file->size() - m->at) png_error(png, "cut short");
  std::memcpy(out, m->file->data() + m->at, n);
  m->at += n;
}

// libpng's own reading, expanded to 8-bit RGB, apart from DecodePicture; it
// checks every chunk's CRC and the zlib stream's checksum. `read` is filled
// before the jump that an error takes, and the reader's structures freed after.
void ReadWithLibpng(const Bytes& file, LibpngRead& read) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, LibpngError, LibpngWarning);
  png_infop info = png_create_info_struct(png);
  MemoryRead source{&file, 0};
  // 0 on the first pass; after an error control comes back here with 1 and goes straight to the
  // clean-up.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &source, ReadMemory);
    png_read_info(png, info);
    read.width = static_cast<int>(png_get_image_width(png, info));
    read.height = static_cast<int>(png_get_image_height(png, info));
    // Depth and colour type are taken before png_read_update_info, which replaces them with those
    // of the expanded rows: a 1-bit palette file would then report 8 bits and RGB.
    read.depth = png_get_bit_depth(png, info);
    read.colorType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_read_update_info(png, info);
    read.rgb.resize(static_cast<std::size_t>(read.width) * read.height * 3);
    for (int y = 0; y < read.height; ++y) png_read_row(png, read.rgb.data() + std::size_t{3} * read.width * y, nullptr);
    // Reads on to IEND, so that errors behind the last row are found too.
    png_read_end(png, nullptr);
    read.ok = png_get_rowbytes(png, info) == std::size_t{3} * read.width;
  }
  png_destroy_read_struct(&png, &info, nullptr);
}

// Every colour type and depth the writer chooses, at odd widths and one
// pixel, read by libpng itself.
TEST(PngCodec, LibpngReadsEveryKindWritten) {
  // One pixel of noise at 16, 24 or 32 bits is one colour, hence depth 1. Noise of 300 pixels and
  // more is expected to pass 256 colours and come out as RGB.
  const struct {
    int bpp, width, height, colours;  // colours 0: the picture's noise
    bool rgb;                         // EncodeRgbPng
    int depth, colorType;
  } cases[] = {
      {1, 1, 1, 0, false, 1, 3},     {1, 13, 3, 0, false, 1, 3},   {4, 1, 1, 0, false, 4, 3},
      {4, 7, 5, 0, false, 4, 3},     {8, 1, 1, 0, false, 8, 3},    {8, 31, 2, 0, false, 8, 3},
      {16, 1, 1, 0, false, 1, 3},    {24, 1, 1, 0, false, 1, 3},   {32, 1, 1, 0, false, 1, 3},
      {16, 9, 5, 3, false, 2, 3},    {24, 13, 3, 11, false, 4, 3}, {32, 33, 9, 200, false, 8, 3},
      {16, 37, 11, 0, false, 8, 2},  {24, 1, 300, 0, false, 8, 2}, {32, 301, 1, 0, false, 8, 2},
      {16, 1, 1, 0, true, 8, 2},     {24, 1, 1, 0, true, 8, 2},    {32, 1, 1, 0, true, 8, 2},
      {24, 17, 3, 2, true, 8, 2},    {32, 5, 7, 0, true, 8, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bpp) + " bits " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.rgb ? " as RGB" : ""));
    TestPicture p = MakePicture(c.bpp, c.width, c.height, c.width % 2 == 1, Content::Noise);
    if (c.colours) PaintColours(p, c.colours);
    Bytes png;
    ASSERT_TRUE(c.rgb ? EncodeRgbPng(p.view, png) : EncodePng(p.view, png));
    LibpngRead read;
    ReadWithLibpng(png, read);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.depth, c.depth);
    EXPECT_EQ(read.colorType, c.colorType);
    ASSERT_EQ(read.width, c.width);
    ASSERT_EQ(read.height, c.height);
    // Counted rather than expected pixel by pixel, so a broken picture gives one message and not
    // thousands.
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const auto want = SourceBgr(p.view, x, y);
        const std::uint8_t* got = &read.rgb[(static_cast<std::size_t>(y) * c.width + x) * 3];
        // libpng delivers red first and SourceBgr blue first, hence the crossed indices.
        wrong += got[0] != want[2] || got[1] != want[1] || got[2] != want[0];
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(JpegCodec, RoundTripsEveryDepthWithinTolerance) {
  for (const Shape& base : kShapes) {
    // Big enough for the 16 × 16 blocks of 4:2:0 to average out; odd sizes.
    const Shape s{base.bpp, base.width * 3 + 40, base.height * 2 + 33, base.bottomUp};
    SCOPED_TRACE(Describe(s));
    const TestPicture p = MakePicture(s.bpp, s.width, s.height, s.bottomUp, Content::Smooth);
    Bytes jpeg;
    ASSERT_TRUE(EncodeJpeg(p.view, 95, jpeg));
    DecodedPicture d;
    ASSERT_TRUE(DecodePicture(jpeg.data(), jpeg.size(), d));
    ASSERT_EQ(d.width, s.width);
    ASSERT_EQ(d.height, s.height);
    const Difference diff = Compare(p.view, d);
    // The 1-bit picture is one hard edge, which rings.
    EXPECT_LT(diff.mean, s.bpp == 1 ? 4.0 : 3.0);
    // The limits are for quality 95 on smooth content; a lower quality or noise would need wider
    // ones.
    EXPECT_LT(diff.max, s.bpp == 1 ? 100 : 24);
    EXPECT_TRUE(diff.opaque);
  }
}

TEST(JpegCodec, QualitySetsTheSize) {
  const TestPicture p = MakePicture(24, 64, 48, true, Content::Noise);
  Bytes q0, q1, q10, q50, q100, over;
  ASSERT_TRUE(EncodeJpeg(p.view, 0, q0));
  ASSERT_TRUE(EncodeJpeg(p.view, 1, q1));
  ASSERT_TRUE(EncodeJpeg(p.view, 10, q10));
  ASSERT_TRUE(EncodeJpeg(p.view, 50, q50));
  ASSERT_TRUE(EncodeJpeg(p.view, 100, q100));
  ASSERT_TRUE(EncodeJpeg(p.view, 250, over));
  // Quality is clamped to 1 to 100: 0 must give the very bytes of 1, and 250 those of 100.
  EXPECT_EQ(q0, q1);
  EXPECT_EQ(over, q100);
  // Noise keeps detail in every block, so each step up in quality has more to store.
  EXPECT_LT(q1.size(), q10.size());
  EXPECT_LT(q10.size(), q50.size());
  EXPECT_LT(q50.size(), q100.size());
  for (const Bytes* b : {&q0, &q100}) {
    DecodedPicture d;
    EXPECT_TRUE(DecodePicture(b->data(), b->size(), d));
  }
  // Baseline: the frame header is SOF0 (FF C0).
  const std::uint8_t sof0[] = {0xFF, 0xC0};
  // Within the coded data an FF is followed by 00 or a restart marker, so FF C0 does not turn up
  // there by chance.
  EXPECT_NE(std::search(q50.begin(), q50.end(), sof0, sof0 + 2), q50.end());
}

TEST(PictureCodec, EncodersRefuseInvalidViews) {
  const TestPicture good = MakePicture(8, 4, 4, false, Content::Noise);
  // Copies of one valid view, each spoilt in a single field, so that a refusal can be put down to
  // that field. All still point into good's memory.
  std::vector<PixelView> bad(6, good.view);
  bad[0].bitsPerPixel = 2;
  bad[1].width = 0;
  bad[2].top = nullptr;
  bad[3].stride = 3;  // rows would overlap
  bad[4].palette = nullptr;
  // The memory behind this view is just 4 x 4, so it has to be refused before a pixel is read.
  bad[5].width = kMaxPictureSide + 1;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    // Filled beforehand, to show that a refusal empties the output and leaves no old bytes in it.
    Bytes out{1, 2, 3};
    EXPECT_FALSE(EncodePng(bad[i], out)) << i;
    EXPECT_TRUE(out.empty());
    out = {1, 2, 3};
    EXPECT_FALSE(EncodeJpeg(bad[i], 50, out)) << i;
    EXPECT_TRUE(out.empty());
  }
  // The widest side allowed must pass, one pixel less than the width refused above.
  const TestPicture widest = MakePicture(8, kMaxPictureSide, 1, false, Content::Noise);
  Bytes out;
  EXPECT_TRUE(EncodePng(widest.view, out));
  EXPECT_TRUE(EncodeJpeg(widest.view, 50, out));
}

Bytes SmallPng() {
  Bytes png;
  // The temporary picture lives to the end of the whole expression, so its view is valid during
  // the call. 30 pixels cannot exceed 256 colours, so this is a palette PNG.
  EXPECT_TRUE(EncodePng(MakePicture(24, 6, 5, true, Content::Noise).view, png));
  return png;
}

Bytes SmallJpeg() {
  Bytes jpeg;
  // 20 x 17 is no multiple of 16 either way, so the right and bottom blocks are partly filled.
  EXPECT_TRUE(EncodeJpeg(MakePicture(24, 20, 17, true, Content::Smooth).view, 75, jpeg));
  return jpeg;
}

TEST(DecodePicture, RefusesEveryTruncation) {
  for (const Bytes& file : {SmallPng(), SmallJpeg()}) {
    // Every length from nothing to one byte short, so even a file that lacks only its end marker's
    // last byte is refused.
    for (std::size_t n = 0; n < file.size(); ++n) {
      DecodedPicture d;
      // A value that must be gone afterwards: failure has to reset the picture, not leave it as it
      // was.
      d.width = 1;
      ASSERT_FALSE(DecodePicture(file.data(), n, d)) << n << " of " << file.size();
      EXPECT_EQ(d.width, 0);
      EXPECT_TRUE(d.pixels.empty());
    }
  }
}

TEST(DecodePicture, IgnoresBytesAfterThePicture) {
  for (Bytes file : {SmallPng(), SmallJpeg()}) {
    file.insert(file.end(), 100, 0xFF);
    DecodedPicture d;
    EXPECT_TRUE(DecodePicture(file.data(), file.size(), d));
  }
}

TEST(DecodePicture, RefusesWhatIsNoPngOrJpeg) {
  // The third and fourth start as a PNG and a JPEG do and then stop, so recognising the signature
  // is not enough.
  const std::string inputs[] = {"", "BM", std::string("\x89PNG\r\n\x1a\n", 8), "\xFF\xD8\xFF", "GIF89a...."};
  for (const std::string& s : inputs) {
    DecodedPicture d;
    EXPECT_FALSE(DecodePicture(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), d)) << s;
  }
  DecodedPicture d;
  EXPECT_FALSE(DecodePicture(nullptr, 100, d));
}

void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  // Highest byte first: 10000 is 0x2710 and becomes 00 00 27 10. The four bytes must already
  // exist.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The PNG with IHDR's width and height replaced (and its CRC mended).
Bytes WithPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  PutBe32(png, 16, width);
  PutBe32(png, 20, height);
  // Comes last because the CRC covers the new sizes: from byte 12, 4 of type and 13 of data, so it
  // is stored at 12 + 17 = 29. With a stale CRC the file would be refused for that instead of its
  // size.
  PutBe32(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

// The JPEG with SOF0's height and width replaced.
Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  // Starts behind the two bytes of SOI. After FF C0 come 2 bytes of length and 1 of precision,
  // which puts the height at i + 5 and the width at i + 7.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
  ADD_FAILURE() << "no SOF0";
  return jpeg;
}

TEST(DecodePicture, RefusesHeadersBeyondTheLimits) {
  const Bytes png = SmallPng(), jpeg = SmallJpeg();
  const std::uint32_t side = kMaxPictureSide;
  // Only the headers are changed; the data is still that of the small pictures. 0x7FFFFFFF is the
  // largest side PNG allows, and its square, cut to 32 bits, is 1, so a narrow product would let
  // it pass.
  const Bytes tooBig[] = {
      WithPngSize(png, side + 1, 1), WithPngSize(png, 1, side + 1), WithPngSize(png, 10000, 10000),
      WithPngSize(png, 0x7FFFFFFF, 0x7FFFFFFF), WithJpegSize(jpeg, side + 1, 8), WithJpegSize(jpeg, 8, 60000),
      WithJpegSize(jpeg, 10000, 10000)};
  for (const Bytes& b : tooBig) {
    DecodedPicture d;
    EXPECT_FALSE(DecodePicture(b.data(), b.size(), d));
  }
}

TEST(DecodePicture, SurvivesDamagedBytes) {
  std::uint32_t seed = 99;
  for (const Bytes& file : {SmallPng(), SmallJpeg()}) {
    for (int round = 0; round < 300; ++round) {
      Bytes b = file;
      // Changes 1 to 4 bytes, depending on the round. A new byte may equal the old one, so the
      // file can stay intact.
      for (int k = 0; k < 1 + round % 4; ++k) b[Next(seed) % b.size()] = static_cast<std::uint8_t>(Next(seed));
      DecodedPicture d;
      // Either outcome is right for a damaged file; what must hold is that the pixels match the
      // declared size, or are empty on failure.
      if (DecodePicture(b.data(), b.size(), d))
        EXPECT_EQ(d.pixels.size(), static_cast<std::size_t>(d.width) * d.height * 4);
      else
        EXPECT_TRUE(d.pixels.empty());
    }
  }
}

// Inserts a PNG chunk at byte `at`.
void InsertChunk(Bytes& png, std::size_t at, const char* type, const Bytes& data) {
  // A chunk is its data's length, 4 letters of type, the data and a CRC. The length counts the
  // data alone and the CRC covers type and data, so 4 bytes of data make a chunk of 16.
  Bytes c(4);
  PutBe32(c, 0, static_cast<std::uint32_t>(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  c.resize(c.size() + 4);
  PutBe32(c, c.size() - 4, static_cast<std::uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(data.size() + 4))));
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), c.begin(), c.end());
}

// A PNG of one IDAT with filter byte 0 on every row.
Bytes BuildPng(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace,
               const Bytes& filteredRows, const Bytes& plte = {}, const Bytes& trns = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) { InsertChunk(png, png.size(), type, data); };
  // Bytes 10 and 11, the compression and filter methods, stay 0, the one value PNG defines for
  // each.
  Bytes ihdr(13);
  PutBe32(ihdr, 0, width);
  PutBe32(ihdr, 4, height);
  ihdr[8] = static_cast<std::uint8_t>(depth);
  ihdr[9] = static_cast<std::uint8_t>(colorType);
  ihdr[12] = static_cast<std::uint8_t>(interlace);
  chunk("IHDR", ihdr);
  // PNG wants PLTE ahead of tRNS, and both ahead of IDAT.
  if (!plte.empty()) chunk("PLTE", plte);
  if (!trns.empty()) chunk("tRNS", trns);
  // compress2 needs room for the worst case and sets `size` to what it used, to which the buffer
  // is then cut.
  uLongf size = compressBound(static_cast<uLong>(filteredRows.size()));
  Bytes idat(size);
  compress2(idat.data(), &size, filteredRows.data(), static_cast<uLong>(filteredRows.size()), 1);
  idat.resize(size);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return png;
}

TEST(DecodePicture, ReadsOtherPngKindsAsBgra) {
  // Each case lists its filtered rows and the BGRA expected. 0xA0 is 1010 0000, so three 1-bit
  // pixels are white, black, white; 16-bit samples keep their high byte, 0x1234 giving 0x12. In
  // the palette case index 1 is 40, 50, 60 with alpha 0, and its colour must survive as 60, 50,
  // 40, 0. The interlaced picture has row 0 in Adam7's first pass and row 1 in its last, each with
  // a filter byte.
  const struct {
    const char* name;
    Bytes png;
    Bytes bgra;
  } cases[] = {
      {"grey", BuildPng(2, 1, 8, 0, 0, {0, 0x10, 0xF0}), {0x10, 0x10, 0x10, 255, 0xF0, 0xF0, 0xF0, 255}},
      {"grey 1 bit", BuildPng(3, 1, 1, 0, 0, {0, 0xA0}), {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"rgba", BuildPng(1, 1, 8, 6, 0, {0, 1, 2, 3, 4}), {3, 2, 1, 4}},
      {"rgb 16 bits", BuildPng(1, 1, 16, 2, 0, {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), {0x9A, 0x56, 0x12, 255}},
      {"palette with transparency", BuildPng(2, 1, 8, 3, 0, {0, 1, 0}, {10, 20, 30, 40, 50, 60}, {255, 0}),
       {60, 50, 40, 0, 30, 20, 10, 255}},
      {"interlaced", BuildPng(1, 2, 8, 2, 1, {0, 1, 2, 3, 0, 4, 5, 6}), {3, 2, 1, 255, 6, 5, 4, 255}},
  };
  for (const auto& c : cases) {
    DecodedPicture d;
    ASSERT_TRUE(DecodePicture(c.png.data(), c.png.size(), d)) << c.name;
    EXPECT_EQ(d.pixels, c.bgra) << c.name;
  }
}

// libpng refuses an ancillary chunk that it reads ahead of IHDR and skips
// any other; after IHDR a broken one is only warned about. The same in every
// build of libpng, however many chunks it reads.
TEST(DecodePicture, TakesChunksAroundIhdrAsLibpngDoes) {
  const Bytes png = BuildPng(1, 1, 8, 0, 0, {0, 0x80});
  const char* read[] = {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP", "iTXt", "oFFs", "pCAL", "pHYs",
                        "sBIT", "sCAL", "sPLT", "sRGB", "tEXt", "tIME", "tRNS", "zTXt"};
  // The signature is 8 bytes, and IHDR takes 4 + 4 + 13 + 4 = 25 more, which makes 33.
  const std::size_t beforeIhdr = 8, afterIhdr = 33;
  for (const char* type : read) {
    for (std::size_t at : {beforeIhdr, afterIhdr}) {
      Bytes file = png;
      InsertChunk(file, at, type, {0, 0, 0xB1, 0x8F});
      DecodedPicture d;
      // The same chunk must fail the file in front of IHDR and do it no harm behind.
      EXPECT_EQ(DecodePicture(file.data(), file.size(), d), at == afterIhdr) << type << " at " << at;
    }
  }
  Bytes unknown = png;
  // The small first letter marks the chunk as ancillary, so a reader that does not know it may
  // skip it.
  InsertChunk(unknown, beforeIhdr, "prVt", {1, 2, 3});
  DecodedPicture d;
  ASSERT_TRUE(DecodePicture(unknown.data(), unknown.size(), d));
  EXPECT_EQ(d.pixels, (Bytes{0x80, 0x80, 0x80, 255}));
}

// Complete grey files of the given size, all black.
Bytes BlackPng(std::uint32_t width, std::uint32_t height) {
  // One byte more than the width in each row, for the filter byte.
  return BuildPng(width, height, 8, 0, 0, Bytes(static_cast<std::size_t>(width + 1) * height, 0));
}

// These files hold all their rows, so a refusal can only come from the limits and not from missing
// data. 8192 x 8192 is 67108864 pixels and must pass; one column more must not.
TEST(DecodePicture, KeepsToTheSizeLimitsOfCompleteFiles) {
  const std::uint32_t side = kMaxPictureSide;
  const struct { std::uint32_t width, height; bool ok; } cases[] = {
      {side, 1, true}, {side + 1, 1, false}, {1, side + 1, false}, {8192, 8192, true}, {8193, 8192, false}};
  for (const auto& c : cases) {
    const Bytes png = BlackPng(c.width, c.height);
    DecodedPicture d;
    EXPECT_EQ(DecodePicture(png.data(), png.size(), d), c.ok) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace korv
