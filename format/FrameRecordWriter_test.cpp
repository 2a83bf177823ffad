/*
 * Checks byte layouts against values built by hand: first the bitmap headers and row size, then
 * whole records from FrameRecordWriter, then the fixed palettes. The writer tests call Start with
 * the region count, then append, then compare the 1-based positions or the bytes from Finish. Raw
 * regions come from a TestSurface whose bytes encode their own row and column, so a wrong row
 * offset, row direction or left edge changes an expected value.
 */
#include "format/FrameRecordWriter.h"

#include <gtest/gtest.h>

#include "format/Palettes.h"

#include <array>

namespace korv {
namespace {

const Bytes kMarker(kFrameMarker, kFrameMarker + 9);

TEST(MakeBitmapInfoHeader, IsTheFortyBytes) {
  // The depth is the first argument but comes last of the set fields, after a plane count of 1.
  // The six zeros complete the size: 4 + 4 + 4 + 2 + 2 + 24 = 40.
  const Bytes h = MakeBitmapInfoHeader(24, 17, 3);
  Bytes expected;
  PutU32(expected, 40);
  PutI32(expected, 17);
  PutI32(expected, 3);
  PutU16(expected, 1);
  PutU16(expected, 24);
  for (int i = 0; i < 6; ++i) PutU32(expected, 0);
  EXPECT_EQ(h, expected);
}

TEST(DibRowBytes, RoundsUpToFourBytes) {
  // Padding depends on bits, not pixels: 17 pixels at 24 bits fill 51 bytes and take 52, while 33
  // pixels at 1 bit spill one bit into a second group of four bytes and take 8.
  const struct {
    std::int32_t width, bits, rowBytes;
  } cases[] = {{17, 24, 52}, {16, 8, 16}, {1, 1, 4}, {33, 1, 8}, {3, 4, 4}, {9, 4, 8},
               {1, 16, 4},   {3, 16, 8},  {5, 32, 20}, {0, 24, 0}};
  for (const auto& c : cases) EXPECT_EQ(DibRowBytes(c.width, c.bits), c.rowBytes) << c.width << "x" << c.bits;
}

TEST(RawFileHeader, HoldsPixelBytesAndTheTableOffset) {
  // The offset is 54 bytes of headers plus four per palette colour, so 4 bits gives 54 + 4 * 16 =
  // 118. Above 8 bits there is no table to count.
  const struct {
    int bits;
    std::uint32_t offset;
  } cases[] = {{1, 62}, {4, 118}, {8, 1078}, {16, 54}, {24, 54}, {32, 54}};
  for (const auto& c : cases) {
    const Bytes h = MakeRawFileHeader(128, c.bits);
    ASSERT_EQ(h.size(), 14u);
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(LoadU32(h.data(), 14, 2), 128u);
    EXPECT_EQ(LoadU32(h.data(), 14, 6), 0u);
    EXPECT_EQ(LoadU32(h.data(), 14, 10), c.offset) << c.bits;
  }
}

TEST(FrameRecordWriter, EmptyDeltaFrameIsTheMarker) {
  FrameRecordWriter w;
  w.Start(0);
  EXPECT_EQ(w.directoryPos(), 1);
  EXPECT_EQ(w.dataPos(), 10);
  EXPECT_EQ(w.Finish(), kMarker);
}

TEST(FrameRecordWriter, LaysOutDirectoryMarkerAndPayloads) {
  FrameRecordWriter w(4);  // too small: it must grow
  w.Start(2);
  EXPECT_EQ(w.dataPos(), 34);
  const Bytes a = ToBytes("first"), b = ToBytes("2nd");
  w.Append(-3, 7, a.data(), 5);
  w.Append(100, 200, b.data(), 3);
  // Each entry advances directoryPos by 12 and each payload advances dataPos by its length: 1 + 2
  // * 12 = 25 and 34 + 5 + 3 = 42.
  EXPECT_EQ(w.directoryPos(), 25);
  EXPECT_EQ(w.dataPos(), 42);
  Bytes expected;
  PutI32(expected, -3);
  PutI32(expected, 7);
  PutI32(expected, 5);
  PutI32(expected, 100);
  PutI32(expected, 200);
  PutI32(expected, 3);
  expected.insert(expected.end(), kMarker.begin(), kMarker.end());
  expected.insert(expected.end(), a.begin(), a.end());
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(w.Finish(), expected);
}

// A bottom-up surface whose byte at surface row r, column c is r * 16 + c
// (mod 256): the bytes tell where each copied row came from.
struct TestSurface {
  std::int32_t width, rows, bits;
  Bytes bits_;
  // Fills padding bytes too. With 7 rows of stride 16, surface row 1 starts at (7 - 1 - 1) * 16 =
  // 80 and its first byte is 16.
  TestSurface(std::int32_t w, std::int32_t r, std::int32_t b) : width(w), rows(r), bits(b) {
    const std::int32_t stride = DibRowBytes(w, b);
    bits_.resize(static_cast<std::size_t>(stride * r));
    for (std::int32_t row = 0; row < r; ++row)
      for (std::int32_t c = 0; c < stride; ++c)
        bits_[static_cast<std::size_t>((r - 1 - row) * stride + c)] = static_cast<std::uint8_t>(row * 16 + c);
  }
  // The view points into bits_, so it must not outlive this surface.
  SurfaceView View() const { return {bits_.data(), width, rows, DibRowBytes(width, bits), bits}; }
};

TEST(FrameRecordWriter, KeyFrameOfARawScreen) {
  // A 4 x 3 screen at 32 bits, kept as the reference image (surface rows 1-3)
  // of a 7-row capture surface.
  const TestSurface s(4, 7, 32);
  FrameRecordWriter w;
  w.Start(1);
  w.AppendRaw(s.View(), 1, 0, 0, 4, 3);
  const Bytes r = w.Finish();
  // Directory entry, marker, both headers, then 3 rows of 4 * 4 = 16 bytes.
  ASSERT_EQ(r.size(), 12u + 9 + 54 + 48);
  EXPECT_EQ(LoadI32(r.data(), r.size(), 0), 0);
  EXPECT_EQ(LoadI32(r.data(), r.size(), 4), 0);
  EXPECT_EQ(LoadI32(r.data(), r.size(), 8), 54 + 48);
  EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 21), kMarker);
  const std::uint8_t* payload = r.data() + 21;
  EXPECT_EQ(payload[0], 'B');
  EXPECT_EQ(Bytes(payload + 14, payload + 54), MakeBitmapInfoHeader(32, 4, 3));
  // Bottom row first: screen row 2 is surface row 3.
  EXPECT_EQ(payload[54], 3 * 16);
  EXPECT_EQ(payload[54 + 16], 2 * 16);
  EXPECT_EQ(payload[54 + 32], 1 * 16);
}

TEST(FrameRecordWriter, RawEightBitRegionHasNoColourTable) {
  const TestSurface s(32, 20, 8);
  FrameRecordWriter w;
  w.Start(1);
  w.AppendRaw(s.View(), 1, 4, 2, 20, 10);  // 16 x 8
  const Bytes r = w.Finish();
  ASSERT_EQ(LoadI32(r.data(), r.size(), 8), 182);
  ASSERT_EQ(r.size(), 21u + 182);
  const std::uint8_t* p = r.data() + 21;
  EXPECT_EQ(LoadU32(p, 182, 2), 128u);
  // The header counts a 1024-byte table although the pixels follow at 54, so this offset does not
  // locate them within the payload.
  EXPECT_EQ(LoadU32(p, 182, 10), 1078u);
  EXPECT_EQ(LoadU16(p, 182, 28), 8);
  // First row: screen row 9 (surface row 10) from column 4.
  EXPECT_EQ(p[54], static_cast<std::uint8_t>(10 * 16 + 4));
  // The last of the 128 bytes is the right end of the top row: screen row 2 is surface row 3, and
  // column 19 is the last before right = 20.
  EXPECT_EQ(p[54 + 127], static_cast<std::uint8_t>(3 * 16 + 19));
}

TEST(FrameRecordWriter, TwentyFourBitRowsArePadded) {
  const TestSurface s(40, 10, 24);
  FrameRecordWriter w;
  w.Start(1);
  w.AppendRaw(s.View(), 1, 3, 0, 20, 2);  // 17 wide: 52 row bytes
  EXPECT_EQ(LoadI32(w.Finish().data(), 21, 8), 54 + 2 * 52);
}

TEST(FrameRecordWriter, SkipsEmptyRegionsAndZeroFillsOutsideTheSurface) {
  const TestSurface s(4, 3, 32);
  FrameRecordWriter w;
  w.Start(1);
  // No width, no height, then -4 by -3: the product of the last is positive, so testing the area
  // alone would let it through.
  for (auto [l, t, r, b] : {std::array{0, 0, 0, 2}, std::array{0, 2, 4, 2}, std::array{4, 3, 0, 0}}) {
    w.AppendRaw(s.View(), 0, l, t, r, b);
    EXPECT_EQ(w.directoryPos(), 1);
    EXPECT_EQ(w.dataPos(), 22);
  }
  // Rows 2 to 4 with the surface holding rows 0 to 2: rows 3 and 4 are zeros.
  w.AppendRaw(s.View(), 0, 0, 2, 4, 5);
  const Bytes r = w.Finish();
  ASSERT_EQ(r.size(), 21u + 54 + 48);
  const std::uint8_t* px = r.data() + 21 + 54;
  // Rows are stored bottom-up, so the two missing rows come first as 2 * 16 zero bytes and surface
  // row 2 follows at 32.
  EXPECT_EQ(Bytes(px, px + 32), Bytes(32, 0));
  EXPECT_EQ(px[32], 2 * 16);
}

TEST(Palettes, HoldTheFixedTables) {
  ASSERT_EQ(Palette2().size(), 8u);
  ASSERT_EQ(Palette16().size(), 64u);
  ASSERT_EQ(Palette256().size(), 1024u);
  EXPECT_EQ(Palette2(), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
  auto entry = [](const Bytes& t, int i) { return Bytes(t.begin() + 4 * i, t.begin() + 4 * i + 4); };
  // (blue, green, red, 0)
  EXPECT_EQ(entry(Palette16(), 1), (Bytes{0, 0, 128, 0}));
  EXPECT_EQ(entry(Palette16(), 8), (Bytes{192, 192, 192, 0}));
  EXPECT_EQ(entry(Palette16(), 12), (Bytes{255, 0, 0, 0}));
  // The indexes sit on both sides of each switch between system colours and cube: 0 and 1, 9 and
  // 10, 245 and 246.
  const struct {
    int index;
    Bytes bgr0;
  } cases256[] = {
      {0, {0, 0, 0, 0}},         {1, {0, 0, 128, 0}},       {8, {192, 220, 192, 0}},
      {9, {240, 202, 166, 0}},   {10, {0, 32, 64, 0}},      {64 + 8 * 2 + 3, {64, 64, 96, 0}},
      {245, {192, 192, 160, 0}},  {246, {240, 251, 255, 0}}, {254, {255, 255, 0, 0}},
      {255, {255, 255, 255, 0}},
  };
  for (const auto& c : cases256) EXPECT_EQ(entry(Palette256(), c.index), c.bgr0) << c.index;
  // Compares addresses, so an equal copy of the table would fail.
  EXPECT_EQ(PaletteForDepth(8), &Palette256());
  EXPECT_EQ(PaletteForDepth(4), &Palette16());
  EXPECT_EQ(PaletteForDepth(1), &Palette2());
  EXPECT_EQ(PaletteForDepth(24), nullptr);
}

}  // namespace
}  // namespace korv
