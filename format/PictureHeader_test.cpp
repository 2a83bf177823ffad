#include "format/PictureHeader.h"

#include <gtest/gtest.h>

#include "base/Bytes.h"
#include "format/BitmapHeader.h"

namespace korv {
namespace {

Bytes Bitmap(std::int32_t w, std::int32_t h) {
  Bytes b = MakeRawFileHeader(0, 24);
  const Bytes info = MakeBitmapInfoHeader(24, w, h);
  b.insert(b.end(), info.begin(), info.end());
  return b;
}

Bytes PngHeader(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  return b;
}

TEST(PictureHeader, HeadersTellTheirSizeWithoutDecoding) {
  // SOI, an APP0 segment of 4 bytes, a restart marker, then SOF2: height 17, width 21.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xD0, 0xFF, 0xC2, 0, 17, 8, 0, 17, 0, 21, 3};
  struct Case {
    const char* name;
    Bytes file;
    std::int64_t w, h;
  } cases[] = {
      {"bitmap", Bitmap(7, 5), 7, 5},
      {"top-down bitmap", Bitmap(32, -16), 32, 16},
      {"png", PngHeader(13, 9), 13, 9},
      {"png larger than any screen", PngHeader(20000, 20000), 20000, 20000},
      {"jpeg", jpeg, 21, 17},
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
  EXPECT_FALSE(DeclaredPictureSize(nullptr, 0, w, h));
}

}  // namespace
}  // namespace korv
