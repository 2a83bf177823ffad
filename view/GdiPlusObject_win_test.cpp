#include "view/GdiPlusObject_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/PixelView.h"
#include "codec/PngCodec.h"

#include "framework/DibSection_win.h"
#include "framework/Scoped_win.h"
#include "testing/GdiPlusPayload_win.h"
#include "testing/RawPayload.h"

namespace korv {
namespace {

using namespace test;

class GdiPlusWrappers : public ::testing::Test {
 protected:
  void SetUp() override { EnsureGdiPlus(); }
};

TEST_F(GdiPlusWrappers, StreamHoldsAnExactCopyUntilClosed) {
  const Bytes bytes = {1, 2, 3, 4, 5, 250};
  GlobalMemoryStream s;
  IStream* stream = s.Open(bytes);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(s.GetStream(), stream);
  // Asking the system for the stream's block shows that memory() is the very block the stream
  // reads, not a second copy.
  HGLOBAL block = nullptr;
  ASSERT_EQ(Gdip().GetHGlobalFromStream(stream, &block), S_OK);
  EXPECT_EQ(block, s.memory());
  // An assertion, because the comparison below reads bytes.size() bytes from the block.
  ASSERT_EQ(GlobalSize(block), bytes.size());
  const auto* p = static_cast<const std::uint8_t*>(GlobalLock(block));
  EXPECT_EQ(Bytes(p, p + bytes.size()), bytes);
  GlobalUnlock(block);
  s.Close();
  EXPECT_EQ(s.GetStream(), nullptr);
  EXPECT_EQ(s.memory(), nullptr);
  s.Close();  // closing twice does nothing
}

TEST_F(GdiPlusWrappers, ImageLoadsBmpPngAndJpegAndReportsSize) {
  // Unequal sides expose swapped width and height. The largest x + y is 6 + 4 = 10, giving
  // 0xA141E0, so colours stay within 24 bits.
  const Bytes bmp = BmpFile(7, 5, [](int x, int y) { return 0x102030u * (x + y); });
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {{"bmp", bmp}, {"png", EncodePng(bmp)}, {"jpeg", EncodeJpeg(bmp, 90)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GdiPlusImage image;
    ASSERT_TRUE(image.LoadFromBytes(c.bytes));
    EXPECT_NE(image.GetHandle(), nullptr);
    EXPECT_EQ(image.GetWidth(), 7u);
    EXPECT_EQ(image.GetHeight(), 5u);
    EXPECT_TRUE(image.Dispose());
    EXPECT_FALSE(image.Dispose()) << "second dispose";
    // After disposal the object must look never loaded: zero size, null handle and closed stream.
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHandle(), nullptr);
    EXPECT_EQ(image.memoryStream().GetStream(), nullptr);
  }
}

// The PNGs the recorder writes (palette PNGs of 1, 2, 4 and 8 bits, RGB
// ones) as the old player reads them: through GDI+, drawn 1:1.
TEST_F(GdiPlusWrappers, DrawsEveryKindOfPngTheCodecWrites) {
  const struct {
    int bpp, width, height, colours;
    bool rgb;  // EncodeRgbPng
  } cases[] = {{1, 13, 5, 2, false},  {4, 7, 3, 16, false},  {8, 9, 4, 256, false}, {32, 1, 1, 1, false},
               {32, 13, 5, 3, false}, {24, 11, 4, 16, false}, {16, 13, 5, 60, false}, {32, 15, 7, 105, false},
               {24, 1, 1, 1, true},   {16, 13, 5, 65, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bpp) + " bits " + std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                 std::to_string(c.colours) + " colours" + (c.rgb ? " as RGB" : ""));
    const std::ptrdiff_t rowBytes = ((c.width * c.bpp + 31) / 32) * 4;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(rowBytes) * c.height);
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < 256; ++i) {
      const std::uint8_t entry[4] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                                     static_cast<std::uint8_t>(i * 13), 0};
      palette.insert(palette.end(), entry, entry + 4);
    }
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const unsigned k = static_cast<unsigned>(y * c.width + x) % static_cast<unsigned>(c.colours);
        std::uint8_t* row = bits.data() + y * rowBytes;
        if (c.bpp <= 8) {
          const int shift = 8 - c.bpp * (x % (8 / c.bpp) + 1);
          row[x * c.bpp / 8] = static_cast<std::uint8_t>(row[x * c.bpp / 8] | (k << shift));
        } else if (c.bpp == 16) {
          const unsigned v = k * 523u & 0x7FFFu;
          row[2 * x] = static_cast<std::uint8_t>(v);
          row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        } else {
          std::uint8_t* px = row + x * (c.bpp / 8);
          px[0] = static_cast<std::uint8_t>(k * 5);
          px[1] = static_cast<std::uint8_t>(k * 3);
          px[2] = static_cast<std::uint8_t>(255 - k);
        }
      }
    PixelView view = PixelView::BottomUp(bits.data(), c.width, c.height, c.bpp, rowBytes);
    if (c.bpp <= 8) {
      view.palette = palette.data();
      view.paletteEntries = 1 << c.bpp;
    }
    Bytes png;
    ASSERT_TRUE(c.rgb ? EncodeRgbPng(view, png) : EncodePng(view, png));
    GdiPlusImage image;
    ASSERT_TRUE(image.LoadFromBytes(png));
    const ScopedWindowDC screen(nullptr);
    const DibSection section = DibSection::Make(c.width, c.height, 24, DibSection::Rows::BottomUp, nullptr, 0, screen);
    {
      GdiPlusGraphics g;
      ASSERT_TRUE(g.CreateFromDC(section.dc()));
      ASSERT_TRUE(g.DrawImage(image, 0, 0));
      EXPECT_TRUE(g.Delete());
    }
    GdiFlush();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * 3);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      ExpandRowToRgb(view, y, rgb.data());
      for (int x = 0; x < c.width; ++x) {
        const std::uint32_t want = (rgb[3 * x] << 16) | (rgb[3 * x + 1] << 8) | rgb[3 * x + 2];
        wrong += FramePixel(section.bits(), c.width, c.height, x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(GdiPlusWrappers, FailedLoadsLeaveNoPicture) {
  const Bytes garbage = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  const Bytes bmp = BmpFile(4, 4, [](int, int) { return 0xFF0000u; });
  // The BMP file header takes 14 bytes, so 40 bytes leave just 26 for the info header and no
  // pixels.
  const Bytes cut(bmp.begin(), bmp.begin() + 40);
  for (const Bytes* b : {&garbage, &cut}) {
    GdiPlusImage image;
    EXPECT_FALSE(image.LoadFromBytes(*b));
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    // False here shows that the failed load left nothing to dispose of.
    EXPECT_FALSE(image.Dispose());
  }
  GdiPlusImage empty;
  EXPECT_FALSE(empty.LoadFromBytes(Bytes{}));
  EXPECT_EQ(empty.GetHandle(), nullptr);
}

TEST_F(GdiPlusWrappers, EmptyWrappersCallNothingAndAnswerFalse) {
  GdiPlusGraphics g;
  EXPECT_FALSE(g.Delete());
  GdiPlusImage none;
  EXPECT_FALSE(g.DrawImage(none, 0, 0));
  EXPECT_FALSE(g.SetInterpolationMode(7));
  GdiPlusImageAttributes a;
  EXPECT_FALSE(a.Dispose());
  EXPECT_TRUE(a.Create());
  EXPECT_EQ(a.GetHandle(), a.attributes());
  EXPECT_TRUE(a.Dispose());
  EXPECT_EQ(a.GetHandle(), nullptr);
}

TEST_F(GdiPlusWrappers, DrawingOnAMemoryDC) {
  const ScopedWindowDC screen(nullptr);
  const DibSection section = DibSection::Make(8, 8, 24, DibSection::Rows::BottomUp, nullptr, 0, screen);
  HDC dc = section.dc();
  {
    GdiPlusGraphics g;
    ASSERT_TRUE(g.CreateFromDC(dc));
    EXPECT_EQ(g.GetHandle(), g.graphics());
    EXPECT_TRUE(g.SetInterpolationMode(5));
    EXPECT_TRUE(g.SetSmoothingMode(0));
    GdiPlusImage none;
    EXPECT_FALSE(g.DrawImage(none, 0, 0)) << "an empty image draws nothing";
    EXPECT_FALSE(g.DrawImageRectI(none, 0, 0, 2, 2));
    GdiPlusImage image;
    ASSERT_TRUE(image.LoadFromBytes(BmpFile(2, 2, [](int, int) { return 0x00FF00u; })));
    EXPECT_TRUE(g.DrawImage(image, 3, 4));
    EXPECT_TRUE(g.DrawImageRect(image, 0.0f, 0.0f, 2.0f, 2.0f));
    EXPECT_TRUE(g.DrawImageRectI(image, 5, 0, 2, 2));
    EXPECT_TRUE(g.Delete());
    EXPECT_FALSE(g.Delete());
  }
  GdiFlush();
  const std::uint8_t* p = section.bits();
  EXPECT_EQ(FramePixel(p, 8, 8, 3, 4), 0x00FF00u);
  EXPECT_EQ(FramePixel(p, 8, 8, 4, 5), 0x00FF00u);
  EXPECT_EQ(FramePixel(p, 8, 8, 5, 4), 0u);
  EXPECT_EQ(FramePixel(p, 8, 8, 5, 0), 0x00FF00u);
  EXPECT_EQ(FramePixel(p, 8, 8, 6, 1), 0x00FF00u);
  EXPECT_EQ(FramePixel(p, 8, 8, 7, 0), 0u);
}

}  // namespace
}  // namespace korv
