// The GDI+ encoder: the system's identifiers, whole files, and PNG files that
// GDI+ decodes to exactly the pixels given.
#include "framework/GdiPlusEncoder_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "framework/DibSection_win.h"
#include "framework/Scoped_win.h"

namespace korv {
namespace {

// Starts GDI+ before the first test, because the encoder search fails until then.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override { StartGdiPlus(); }
};
// Registered while globals are initialised, so before the tests are run. googletest owns the
// object and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

using Pixel = std::function<std::uint32_t(int x, int y)>;  // 0xRRGGBB

// A 24-bit bottom-up BMP file.
Bytes Bmp24(int w, int h, const Pixel& pixel) {
  // Rows are padded to 4 bytes: width 37 gives 111 bytes of pixels and a stride of 112.
  const int stride = (w * 3 + 3) & ~3;
  Bytes f(54 + static_cast<std::size_t>(stride) * h, 0);
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(f.size()), 0, 0, 54};
  BITMAPINFOHEADER info{sizeof info, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(f.data(), &file, 14);
  std::memcpy(f.data() + 14, &info, 40);
  for (int y = 0; y < h; ++y) {
    // Bottom-up: y = 0 goes to the last row of the file. Within a row the bytes of a pixel are
    // blue, green, red.
    std::uint8_t* row = f.data() + 54 + static_cast<std::size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = pixel(x, y);
      row[3 * x] = c & 0xFF;
      row[3 * x + 1] = (c >> 8) & 0xFF;
      row[3 * x + 2] = (c >> 16) & 0xFF;
    }
  }
  return f;
}

struct Decoded {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, top row first
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }
};

// What GDI+ decodes from the file, drawn 1:1 without interpolation.
Decoded DecodeWithGdiPlus(const Bytes& file) {
  const GdiPlusApi& g = Gdip();
  Decoded d;
  ScopedGlobal block(GlobalAlloc(GMEM_MOVEABLE, file.size()));
  std::memcpy(GlobalLock(block), file.data(), file.size());
  GlobalUnlock(block);
  ComPtr<IStream> stream;
  if (FAILED(g.CreateStreamOnHGlobal(block, TRUE, stream.put()))) return d;
  block.release();
  GpImage* raw = nullptr;
  g.GdipLoadImageFromStream(stream.get(), &raw);
  ScopedGpImage image(raw);
  UINT w = 0, h = 0;
  if (!image || g.GdipGetImageWidth(image, &w) != kGpOk || g.GdipGetImageHeight(image, &h) != kGpOk) return d;
  const DibSection section =
      DibSection::Make(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 32, DibSection::Rows::TopDown);
  GpGraphics* graphics = nullptr;
  if (!section || g.GdipCreateFromHDC(section.dc(), &graphics) != kGpOk) return d;
  g.GdipSetInterpolationMode(graphics, 5);  // nearest neighbour
  g.GdipDrawImageRect(graphics, image, 0, 0, static_cast<float>(w), static_cast<float>(h));
  g.GdipDeleteGraphics(graphics);
  GdiFlush();
  d.w = static_cast<int>(w);
  d.h = static_cast<int>(h);
  const auto* p = reinterpret_cast<const std::uint32_t*>(section.bits());
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) d.pixels.push_back(p[i] & 0xFFFFFF);
  return d;
}

bool EndsWith(const Bytes& b, std::initializer_list<std::uint8_t> tail) {
  // The size is tested first: with fewer bytes than the tail, the iterator would start before the
  // beginning.
  return b.size() >= tail.size() && std::equal(tail.begin(), tail.end(), b.end() - tail.size());
}

TEST(GdiPlusEncoder, FindsTheSystemsEncoders) {
  struct Case { EncodedKind kind; const wchar_t* clsid; } cases[] = {
      {EncodedKind::Jpeg, L"{557CF401-1A04-11D3-9A73-0000F81EF32E}"},
      {EncodedKind::Png, L"{557CF406-1A04-11D3-9A73-0000F81EF32E}"},
  };
  for (const Case& c : cases) {
    CLSID want{}, got{};
    ASSERT_TRUE(SUCCEEDED(Gdip().CLSIDFromString(c.clsid, &want)));
    ASSERT_TRUE(FindEncoderClsid(c.kind, got)) << static_cast<int>(c.kind);
    EXPECT_TRUE(IsEqualCLSID(got, want)) << static_cast<int>(c.kind);
  }
}

TEST(GdiPlusEncoder, PngOfABmpFileDecodesToTheSamePixels) {
  // An odd width, so that the rows carry padding.
  const Pixel pixel = [](int x, int y) {
    // Each channel follows its own rule, so swapped channels or flipped rows would show: pixel (2,
    // 1) is 0x0E0B05.
    return static_cast<std::uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 11) & 0xFF) << 8 | ((x * y + 3) & 0xFF));
  };
  const Bytes bmp = Bmp24(37, 23, pixel);
  Bytes png;
  // The quality of 30 applies to JPEG only and must not matter here.
  ASSERT_TRUE(EncodeBmpFile(bmp.data(), bmp.size(), EncodedKind::Png, 30, png));
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  // The whole file and nothing after it.
  EXPECT_TRUE(EndsWith(png, {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
  const Decoded d = DecodeWithGdiPlus(png);
  ASSERT_EQ(d.w, 37);
  ASSERT_EQ(d.h, 23);
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) ASSERT_EQ(d.At(x, y), pixel(x, y)) << x << "," << y;
}

TEST(GdiPlusEncoder, JpegWithAndWithoutAQualityIsAWholeFileOfThePicture) {
  const Pixel halves = [](int x, int) { return x < 32 ? 0xFF0000u : 0x0000FFu; };
  const Bytes bmp = Bmp24(64, 32, halves);
  // 90 is passed to the encoder; -1 is out of range, so no quality parameter goes with the call.
  for (std::int32_t quality : {90, kEncoderDefaultQuality}) {
    Bytes jpeg;
    ASSERT_TRUE(EncodeBmpFile(bmp.data(), bmp.size(), EncodedKind::Jpeg, quality, jpeg)) << quality;
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_TRUE(EndsWith(jpeg, {0xFF, 0xD9})) << quality;
    const Decoded d = DecodeWithGdiPlus(jpeg);
    ASSERT_EQ(d.w, 64);
    ASSERT_EQ(d.h, 32);
    // Both columns lie far from the colour edge at 32, where JPEG may blur.
    for (auto [x, want] : {std::pair{8, 0xFF0000u}, std::pair{56, 0x0000FFu}}) {
      const std::uint32_t got = d.At(x, 16);
      for (int shift : {0, 8, 16}) {
        const int diff = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        // JPEG is lossy, so each channel may be off by 24: a red of 255 passes down to 231.
        EXPECT_LE(diff < 0 ? -diff : diff, 24) << quality << " at " << x;
      }
    }
  }
}

TEST(GdiPlusEncoder, WhatIsNoPictureGivesFalseAndNoBytes) {
  const Bytes bmp = Bmp24(4, 4, [](int, int) { return 0x808080u; });
  const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  // The first case is turned away before GDI+ is asked; the other two reach its decoder as a
  // stream.
  struct Case { const char* what; const std::uint8_t* bytes; std::size_t size; } cases[] = {
      {"nothing", nullptr, 0},
      {"text", text.data(), text.size()},
      {"a file header alone", bmp.data(), 14},
  };
  for (const Case& c : cases) {
    for (EncodedKind kind : {EncodedKind::Png, EncodedKind::Jpeg}) {
      // Filled beforehand, to show that a failure empties it.
      Bytes out = {1, 2, 3};
      EXPECT_FALSE(EncodeBmpFile(c.bytes, c.size, kind, 50, out)) << c.what;
      EXPECT_TRUE(out.empty()) << c.what;
    }
  }
  Bytes out = {1};
  EXPECT_FALSE(EncodeImage(nullptr, EncodedKind::Png, 50, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace korv
