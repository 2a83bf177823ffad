#include "framework/DibSection_win.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace korv {
namespace {

// Colour tables whose entry 1 is red.
std::vector<std::uint8_t> Table(int entries) {
  std::vector<std::uint8_t> t(static_cast<std::size_t>(entries) * 4, 0);
  if (entries > 1) t[4 + 2] = 255;
  return t;
}

bool AllZeroBut(const DibSection& s, int row, int from, int to) {
  for (int y = 0; y < s.height(); ++y)
    for (int i = 0; i < s.rowBytes(); ++i)
      if ((y != row || i < from || i >= to) && s.Row(y)[i] != 0) return false;
  return true;
}

// Pixel (3, 1) drawn red through the DC lands in row 1 of the view, as the
// depth lays it out, and nowhere else: in either row order.
TEST(DibSection, DrawingThroughTheDcReachesTheViewsRows) {
  struct Case {
    int depth, entries;
    int byte, bytes;  // where pixel 3 of a row lies
    std::uint32_t want;  // those bytes, little-endian
  } cases[] = {
      {1, 2, 0, 1, 0x10},      {4, 16, 1, 1, 0x01},  {8, 256, 3, 1, 0x01},
      {16, 0, 6, 2, 0x7C00},   {24, 0, 9, 3, 0xFF0000}, {32, 0, 12, 3, 0xFF0000},
  };
  for (const Case& c : cases) {
    for (DibSection::Rows order : {DibSection::Rows::BottomUp, DibSection::Rows::TopDown}) {
      SCOPED_TRACE(::testing::Message() << c.depth << " bits, " << (order == DibSection::Rows::TopDown ? "top-down" : "bottom-up"));
      const std::vector<std::uint8_t> table = Table(c.entries);
      DibSection s = DibSection::Make(13, 5, c.depth, order, c.entries ? table.data() : nullptr, c.entries);
      ASSERT_TRUE(s);
      EXPECT_EQ(s.width(), 13);
      EXPECT_EQ(s.height(), 5);
      EXPECT_EQ(s.bitsPerPixel(), c.depth);
      EXPECT_EQ(s.topDown(), order == DibSection::Rows::TopDown);
      EXPECT_EQ(s.rowBytes(), (13 * c.depth + 31) / 32 * 4);
      EXPECT_EQ(s.Row(1) - s.Row(0), s.stride());
      EXPECT_EQ(s.stride(), order == DibSection::Rows::TopDown ? s.rowBytes() : -s.rowBytes());
      EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_BITMAP), s.bitmap());

      SetPixelV(s.dc(), 3, 1, RGB(255, 0, 0));
      GdiFlush();
      std::uint32_t got = 0;
      std::memcpy(&got, s.Row(1) + c.byte, c.bytes);
      EXPECT_EQ(got, c.want);
      EXPECT_TRUE(AllZeroBut(s, 1, c.byte, c.byte + c.bytes));
    }
  }
}

TEST(DibSection, BitFieldsTakeTheirMasks) {
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{{sizeof(BITMAPINFOHEADER), 4, -2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0xF800, 0x07E0, 0x001F}};
  DibSection s = DibSection::Make(*reinterpret_cast<const BITMAPINFO*>(&info));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s.topDown());
  SetPixelV(s.dc(), 1, 0, RGB(0, 255, 0));
  GdiFlush();
  std::uint16_t got = 0;
  std::memcpy(&got, s.Row(0) + 2, 2);
  EXPECT_EQ(got, 0x07E0);
}

// The bitmap leaves the DC before both are deleted, once, by the owner that
// holds them; the one moved from holds nothing.
TEST(DibSection, MovesAndReleasesInOnePlace) {
  DibSection a = DibSection::Make(8, 8, 24, DibSection::Rows::BottomUp);
  ASSERT_TRUE(a);
  HDC dc = a.dc();
  HBITMAP bitmap = a.bitmap();
  DibSection b = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_EQ(a.dc(), nullptr);
  EXPECT_EQ(a.bitmap(), nullptr);
  EXPECT_EQ(b.dc(), dc);
  EXPECT_EQ(b.bitmap(), bitmap);
  EXPECT_EQ(b.width(), 8);

  DibSection c = DibSection::Make(4, 4, 32, DibSection::Rows::TopDown);
  HBITMAP replaced = c.bitmap();
  c = std::move(b);
  EXPECT_EQ(GetObjectType(replaced), 0u) << "the section assigned over is deleted";
  EXPECT_EQ(c.bitmap(), bitmap);
  EXPECT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));

  c.reset();
  EXPECT_FALSE(c);
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(DibSection, UnselectLetsAnotherDcTakeTheBitmap) {
  DibSection s = DibSection::Make(4, 4, 32, DibSection::Rows::TopDown);
  ASSERT_TRUE(s);
  s.Unselect();
  EXPECT_NE(GetCurrentObject(s.dc(), OBJ_BITMAP), s.bitmap());
  HDC other = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(other, s.bitmap());
  EXPECT_NE(old, nullptr);
  SelectObject(other, old);
  DeleteDC(other);
  HBITMAP bitmap = s.bitmap();
  s.reset();
  EXPECT_EQ(GetObjectType(bitmap), 0u);
}

TEST(DibSection, WhatCannotBeMadeIsEmpty) {
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-4, 4}, {30000, 30000}}) {
    const DibSection s = DibSection::Make(w, h, 32, DibSection::Rows::BottomUp);
    EXPECT_FALSE(s) << w << "x" << h;
    EXPECT_EQ(s.dc(), nullptr);
    EXPECT_EQ(s.bitmap(), nullptr);
    EXPECT_EQ(s.bits(), nullptr);
  }
}

}  // namespace
}  // namespace korv
