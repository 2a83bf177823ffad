/*
 * Checks the BMP byte layout, its conversion to a 40-byte header and the choice of format by name
 * on arrays built in memory, so no window or device context is needed. Most inputs come from
 * AssembleBmpFile, whose output then feeds WithPlainInfoHeader. Distinct marker bytes at the block
 * edges show where each part has landed.
 */
#include "screenshot/BmpFile.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(AssembleBmpFile, PutsTheFileHeaderBeforeInfoAndPixels) {
  std::uint8_t info[kScreenshotInfoSize] = {};
  info[0] = 44;
  info[43] = 0xEE;
  Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes file = AssembleBmpFile(info, sizeof info, pixels);
  ASSERT_EQ(file.size(), 58u + 8u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(LoadU32(file.data(), file.size(), 2), 66u);
  EXPECT_EQ(LoadU16(file.data(), file.size(), 6), 0u);
  EXPECT_EQ(LoadU16(file.data(), file.size(), 8), 0u);
  EXPECT_EQ(LoadU32(file.data(), file.size(), 10), 58u);
  EXPECT_EQ(file[14], 44);
  EXPECT_EQ(file[57], 0xEE);
  EXPECT_EQ(file[58], 1);
  EXPECT_EQ(file.back(), 8);
}

// 14 + 44 + 1024 * 768 * 4 = 3145786.
TEST(AssembleBmpFile, ScreenOf1024By768At32BitsIs3145786Bytes) {
  std::uint8_t info[kScreenshotInfoSize] = {};
  Bytes pixels(1024u * 768u * 4u);
  EXPECT_EQ(AssembleBmpFile(info, sizeof info, pixels).size(), 3145786u);
}

// The input is 14 + 52 + 4 = 70 bytes and the result 66: the table moves from offset 58 to 54, and
// the pixels from 66 to 62.
TEST(WithPlainInfoHeader, DropsTheColourSlotAndKeepsTheTable) {
  std::uint8_t info[kScreenshotInfoSize + 8] = {};
  info[0] = 44;
  info[14] = 1;  // bit count
  for (int i = 0; i < 8; ++i) info[44 + i] = static_cast<std::uint8_t>(0xA0 + i);  // two colours
  Bytes file = AssembleBmpFile(info, sizeof info, Bytes{9, 9, 9, 9});
  Bytes plain = WithPlainInfoHeader(file);
  ASSERT_EQ(plain.size(), file.size() - 4);
  EXPECT_EQ(LoadU32(plain.data(), plain.size(), 2), plain.size());
  EXPECT_EQ(LoadU32(plain.data(), plain.size(), 10), 14u + 40u + 8u);
  EXPECT_EQ(LoadU32(plain.data(), plain.size(), 14), 40u);
  EXPECT_EQ(plain[28], 1);
  EXPECT_EQ(plain[54], 0xA0);
  EXPECT_EQ(plain[61], 0xA7);
  EXPECT_EQ(plain[62], 9);
}

TEST(WithPlainInfoHeader, RefusesOtherInput) {
  EXPECT_TRUE(WithPlainInfoHeader(Bytes{}).empty());
  EXPECT_TRUE(WithPlainInfoHeader(Bytes(60, 0)).empty());
  // A header that is already 40 bytes long is refused as well, not passed through unchanged.
  std::uint8_t info[40] = {40};
  EXPECT_TRUE(WithPlainInfoHeader(AssembleBmpFile(info, sizeof info, Bytes(8))).empty());
  std::uint8_t info44[kScreenshotInfoSize] = {44};
  Bytes bad = AssembleBmpFile(info44, sizeof info44, Bytes(8));
  // The file has only 14 + 44 + 8 = 66 bytes, so an offset of 1000 must be caught before pixels
  // are copied.
  StoreU32(bad.data() + 10, 1000);  // pixel offset past the end
  EXPECT_TRUE(WithPlainInfoHeader(bad).empty());
}

// A dot in a folder name does not count, and neither does an inner extension: "x.png.bmp" is a
// BMP.
TEST(ScreenshotFormatFor, GoesByTheLastExtension) {
  struct Case {
    std::u16string_view path;
    ScreenshotFormat format;
  } cases[] = {
      {u"C:\\a\\图片1.jpg", ScreenshotFormat::Jpeg}, {u"x.JPEG", ScreenshotFormat::Jpeg},
      {u"x.Png", ScreenshotFormat::Png},            {u"x.bmp", ScreenshotFormat::Bmp},
      {u"x.png.bmp", ScreenshotFormat::Bmp},        {u"x", ScreenshotFormat::Bmp},
      {u"C:\\a.png\\x", ScreenshotFormat::Bmp},     {u"x.gif", ScreenshotFormat::Bmp},
      {u"", ScreenshotFormat::Bmp},                 {u"x.", ScreenshotFormat::Bmp},
  };
  for (const auto& c : cases) EXPECT_EQ(ScreenshotFormatFor(c.path), c.format);
}

}  // namespace
}  // namespace korv
