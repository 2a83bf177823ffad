#include "codec/BmpDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "codec/DecodedPicture.h"
#include "testing/RawPayload.h"

namespace korv {
namespace {

using test::RawBitmapFile;
using test::RawPayload;

// 0xRRGGBB of the decoded pixel, or -1 when its alpha is not 255.
std::int64_t PixelAt(const DecodedPicture& d, int x, int y) {
  const std::uint8_t* p = d.pixels.data() + (static_cast<std::size_t>(y) * d.width + x) * 4;
  if (p[3] != 255) return -1;
  return p[2] << 16 | p[1] << 8 | p[0];
}

std::uint32_t Widen5(std::uint32_t v) { return (v << 3) | (v >> 2); }

// What a stored value shows: its palette entry, its widened 5-5-5 colour,
// or its blue, green and red bytes (the fourth byte of 32 bits is no alpha).
std::uint32_t Shown(int bits, std::uint32_t v) {
  if (bits <= 8) return test::FixedPaletteColour(bits, v);
  if (bits == 16) return Widen5(v >> 10 & 31) << 16 | Widen5(v >> 5 & 31) << 8 | Widen5(v & 31);
  return v & 0xFFFFFF;
}

// Every index of the table, and at 16 and 32 bits the bits a colour does
// not use set, which the decoder must ignore.
std::uint32_t StoredValue(int bits, int x, int y) {
  const std::uint32_t h = static_cast<std::uint32_t>(x * 73 + y * 151) * 2654435761u;
  switch (bits) {
    case 1: case 4: case 8: return static_cast<std::uint32_t>(x + y * 3) % (1u << bits);
    case 16: return (h >> 8 & 0x7FFF) | 0x8000;
    case 32: return (h >> 8 & 0xFFFFFF) | 0xEE000000;
    default: return h >> 8 & 0xFFFFFF;
  }
}

// The raw regions of every depth the recorder writes, with widths whose rows
// need padding, read back bottom-up and with the depth's colour table.
TEST(DecodeBmp, ReadsTheRawRegionsOfEveryDepth) {
  const struct {
    int bits, width, height;
  } cases[] = {{1, 13, 5}, {4, 7, 4}, {8, 19, 14}, {16, 5, 3}, {24, 17, 3}, {32, 6, 4}, {24, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + "x" + std::to_string(c.height));
    auto value = [&](int x, int y) { return StoredValue(c.bits, x, y); };
    const Bytes file = RawBitmapFile(c.bits, c.width, c.height, value);
    DecodedPicture d;
    ASSERT_TRUE(DecodeBmp(file.data(), file.size(), d));
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    ASSERT_EQ(d.pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(PixelAt(d, x, y), Shown(c.bits, value(x, y))) << x << "," << y;
  }
}

TEST(DecodeBmp, ReadsOtherHeaderLayouts) {
  auto value = [](int x, int y) { return StoredValue(8, x, y); };
  const Bytes bottomUp = RawBitmapFile(8, 9, 4, value);
  // A negative height: the same rows, now read top row first.
  Bytes topDown = bottomUp;
  StoreI32(&topDown[22], -4);
  // A table of two entries (colours used): the other indices are black.
  Bytes twoColours = bottomUp;
  StoreU32(&twoColours[46], 2);
  // A core header: 16-bit sizes and three bytes a table entry.
  Bytes core{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  PutU32(core, 14 + 12 + 3 * 256);
  PutU32(core, 12);
  PutU16(core, 9);
  PutU16(core, 4);
  PutU16(core, 1);
  PutU16(core, 8);
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = test::FixedPaletteColour(8, static_cast<std::uint32_t>(i));
    core.insert(core.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c >> 16)});
  }
  core.insert(core.end(), bottomUp.end() - 4 * 12, bottomUp.end());
  const struct {
    const char* name;
    const Bytes& file;
    std::function<std::uint32_t(int x, int y)> shown;
  } cases[] = {
      {"top-down", topDown, [&](int x, int y) { return Shown(8, value(x, 3 - y)); }},
      {"two colours", twoColours, [&](int x, int y) { return value(x, y) < 2 ? Shown(8, value(x, y)) : 0u; }},
      {"core header", core, [&](int x, int y) { return Shown(8, value(x, y)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture d;
    ASSERT_TRUE(DecodeBmp(c.file.data(), c.file.size(), d));
    ASSERT_EQ(d.width, 9);
    ASSERT_EQ(d.height, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_EQ(PixelAt(d, x, y), c.shown(x, y)) << x << "," << y;
  }
}

TEST(DecodeBmp, RefusesWhatItCannotRead) {
  const Bytes good = RawPayload(24, 4, 3, [](int x, int y) { return static_cast<std::uint32_t>(x * 50 + y); });
  auto with = [&](std::size_t at, std::uint32_t v, int bytes = 4) {
    Bytes b = good;
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"not BM", with(0, 'P' | 'M' << 8, 2)},
      {"run-length compressed", with(30, 1)},
      {"2 bits a pixel", with(28, 2, 2)},
      {"no width", with(18, 0)},
      {"negative width", with(18, static_cast<std::uint32_t>(-4))},
      {"no height", with(22, 0)},
      {"header size 20", with(14, 20)},
      {"pixels inside the header", with(10, 40)},
      {"pixels past the end", with(10, 1000)},
      {"rows past the end", with(22, 4)},
  };
  DecodedPicture d;
  for (const auto& c : cases) {
    d.width = 5;
    d.pixels.assign(8, 1);
    EXPECT_FALSE(DecodeBmp(c.file.data(), c.file.size(), d)) << c.name;
    EXPECT_EQ(d.width, 0) << c.name;
    EXPECT_TRUE(d.pixels.empty()) << c.name;
  }
  for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(DecodeBmp(good.data(), n, d)) << n;
  EXPECT_FALSE(DecodeBmp(nullptr, 100, d));
}

}  // namespace
}  // namespace korv
