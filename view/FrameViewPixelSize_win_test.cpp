// Regions land one picture pixel on one bitmap pixel whatever resolution the
// picture states and whatever the screen's DPI: view_dpi_win_tests runs these
// again at 120 and 144 DPI.
#include <gtest/gtest.h>

#include <functional>

#include "view/FrameView_win.h"
#include "testing/GdiPlusPayload_win.h"
#include "testing/PictureDensity.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/ScreenCapture_win.h"
#include "testing/TestCanvas_win.h"

namespace korv {
namespace {

using namespace test;

constexpr int kFrameW = 64, kFrameH = 48;
// The region ends at 45 x 37 inside the 64 x 48 frame, so there is a margin on every side where a
// picture drawn too large shows up.
constexpr int kX = 5, kY = 7, kW = 40, kH = 30;

// One step right changes the high byte by 37 modulo 256, so a picture shifted or resampled by a
// single pixel no longer matches.
std::uint32_t Texture(int x, int y) {
  return static_cast<std::uint32_t>(((x * 37 + y * 11) % 256) << 16 | ((x * y * 7) % 256) << 8 | (y * 29 % 256));
}
// Over the region the upper two bytes peak at 40 + 39 * 4 = 196 and 60 + 29 * 5 = 205, so nothing
// wraps and the gentle slopes survive JPEG's loss.
std::uint32_t Smooth(int x, int y) { return static_cast<std::uint32_t>((40 + x * 4) << 16 | (60 + y * 5) << 8 | 128); }

struct Case {
  const char* name;
  std::function<Bytes()> payload;
  bool libraries;  // clear: GDI+ loads and draws the picture
  ColourAt colour;
  int tolerance;
};

TEST(FrameViewPixelSize, RegionsLandOnePixelOnOnePixel) {
  EnsureGdiPlus();
  auto raw = [] { return RawPayload(kW, kH, Texture); };
  auto png = [] { return PngPayload(kW, kH, Texture); };
  auto jpeg = [] { return EncodeJpeg(BmpFile(kW, kH, Smooth), 95); };
  const Case cases[] = {
      {"raw", raw, true, Texture, 0},
      {"raw at 300 dpi", [&] { return WithDensity(raw(), 300); }, true, Texture, 0},
      {"PNG", png, true, Texture, 0},
      {"PNG through GDI+", png, false, Texture, 0},
      {"PNG at 300 dpi", [&] { return WithDensity(png(), 300); }, true, Texture, 0},
      {"PNG at 300 dpi through GDI+", [&] { return WithDensity(png(), 300); }, false, Texture, 0},
      {"PNG at 72 dpi through GDI+", [&] { return WithDensity(png(), 72); }, false, Texture, 0},
      {"JPEG at 300 dpi", [&] { return WithDensity(jpeg(), 300); }, true, Smooth, 10},
      {"JPEG at 300 dpi through GDI+", [&] { return WithDensity(jpeg(), 300); }, false, Smooth, 10},
  };
  TestCanvas canvas(kFrameW, kFrameH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameView view(FrameView::Options{.libraryDecoding = c.libraries});
    // Without stretch the frame bitmap is copied to the canvas unscaled, so the interpolation mode
    // 7 has no effect on the result.
    ASSERT_TRUE(view.Attach(canvas.hwnd(), kFrameW, kFrameH, false, 1, 7, 1));
    view.ShowFrame(MakeRecord({{kX, kY, c.payload()}}));
    int worst = 0, beyond = 0;
    for (int y = 0; y < kFrameH; ++y) {
      for (int x = 0; x < kFrameW; ++x) {
        const std::uint32_t got = FramePixel(view.frameBits(), kFrameW, kFrameH, x, y);
        if (x >= kX && x < kX + kW && y >= kY && y < kY + kH) {
          worst = std::max(worst, ColourDistance(got, c.colour(x - kX, y - kY)));
        } else if (got != 0) {
          // A new frame is black, so any other colour here was drawn past the region. At 96 DPI, a
          // 72 dpi picture drawn at its physical size would be 40 * 96 / 72 = 53 pixels wide and
          // spill over.
          ++beyond;
        }
      }
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_EQ(beyond, 0) << "pixels drawn beyond the picture's pixel size";
    const ScreenPicture shown = GrabClientArea(canvas.hwnd());
    // Two opposite corners and an inner point are compared with the frame rather than the pattern,
    // so JPEG cases need no tolerance.
    for (auto [x, y] : {std::pair{kX, kY}, {kX + kW - 1, kY + kH - 1}, {kX + 20, kY + 3}}) {
      EXPECT_EQ(shown.At(x, y), FramePixel(view.frameBits(), kFrameW, kFrameH, x, y)) << x << "," << y;
    }
    view.Detach();
  }
}

}  // namespace
}  // namespace korv
