/*
 * Checks FrameScaler in two ways: against itself, with partial updates compared to a whole rescale
 * and SSE2 to plain code, and against known results for flat, smooth and checkerboard pictures.
 * Frames are painted into Canvas memory, and the scaler reads and writes that memory through the
 * surfaces. Configure has to come first, since Update writes nothing and returns an empty
 * rectangle until sizes are set. The painted content depends on coordinates alone, so an area can
 * be restored exactly by painting it again.
 */
#include "view/FrameScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>

namespace korv {
namespace {

// A 24-bit picture in its own memory, bottom-up like the view's bitmaps.
struct Canvas {
  // Rows are padded to a multiple of 4 bytes: 37 pixels take 111 bytes and get 112. The surface
  // points into bytes, so a copied Canvas would still draw into the original's memory, and bytes
  // must keep its size.
  Canvas(std::int32_t w, std::int32_t h) : bytes(static_cast<std::size_t>(((w * 3 + 3) & ~3)) * h) {
    surface = BgrSurface::BottomUpDib(bytes.data(), w, h);
  }
  std::uint8_t* At(std::int32_t x, std::int32_t y) { return surface.Row(y) + x * 3; }
  // The lowest byte of a colour is blue, so 0xF0F020 is stored as 20, F0, F0. The rectangle is not
  // clipped and must lie inside the canvas.
  void Fill(const std::function<std::uint32_t(int, int)>& colour, PixelRect r) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const std::uint32_t c = colour(x, y);
        std::uint8_t* p = At(x, y);
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c >> 16);
      }
    }
  }
  void Fill(const std::function<std::uint32_t(int, int)>& colour) {
    Fill(colour, {0, 0, surface.width, surface.height});
  }
  std::vector<std::uint8_t> bytes;
  BgrSurface surface;
};

// Gives the same colour for the same place each time, which lets a test erase a square by filling
// its area with Noise again.
std::uint32_t Noise(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  return (h * 0x5bd1e995u) & 0xFFFFFF;
}
std::uint32_t Square(int, int) { return 0xF0F020; }

// Largest channel difference, and where it is.
int MaxDifference(Canvas& a, Canvas& b, int* atX = nullptr, int* atY = nullptr) {
  // Both canvases must have the same size. When nothing differs, atX and atY keep the values they
  // had.
  int worst = 0;
  for (int y = 0; y < a.surface.height; ++y) {
    for (int x = 0; x < a.surface.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
        if (d > worst) {
          worst = d;
          if (atX) *atX = x;
          if (atY) *atY = y;
        }
      }
    }
  }
  return worst;
}

bool Inside(const PixelRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

struct Sizes {
  int sw, sh, dw, dh;
  ScaleFilter filter;
};
// Between them the sizes take in shrinking, where the filters widen, enlarging, both at once on
// different axes, and the 1:1 case that copies rows instead of filtering.
const Sizes kSizes[] = {
    {192, 108, 174, 97, ScaleFilter::Bicubic},    // the player a little smaller than the screen
    {192, 108, 307, 173, ScaleFilter::Bicubic},   // larger
    {192, 108, 64, 36, ScaleFilter::Bicubic},     // a third
    {192, 108, 250, 60, ScaleFilter::Bilinear},   // wider, flatter
    {192, 108, 101, 131, ScaleFilter::Nearest},
    {192, 108, 192, 108, ScaleFilter::Bicubic},   // 1:1
};

// A square moves over a noisy background: after the update of its old and
// new places the scaled picture equals a rescale of the whole frame, and
// every pixel that changed lies inside the written rectangles.
TEST(FrameScaler, UpdatesEqualAWholeRescale) {
  for (const Sizes& s : kSizes) {
    SCOPED_TRACE(std::to_string(s.dw) + "x" + std::to_string(s.dh));
    Canvas frame(s.sw, s.sh), scaled(s.dw, s.dh), whole(s.dw, s.dh), before(s.dw, s.dh);
    FrameScaler scaler;
    scaler.Configure(s.sw, s.sh, s.dw, s.dh, s.filter);
    frame.Fill(Noise);
    // a and b overlap in columns 33 to 46 and rows 41 to 56; edge ends in the frame's bottom-right
    // corner, where the filter windows are cut off.
    const PixelRect a{20, 30, 47, 57}, b{33, 41, 60, 68}, edge{180, 100, 192, 108};
    frame.Fill(Square, a);
    EXPECT_EQ(scaler.ScaleAll(frame.surface, scaled.surface).right, s.dw);
    before.bytes = scaled.bytes;

    // The old square goes first: restoring the noise after drawing b would wipe out the part of b
    // that overlaps a.
    frame.Fill(Noise, a);
    frame.Fill(Square, b);
    frame.Fill(Square, edge);
    // The frame is complete before the first update, so pixels reached by more than one rectangle
    // get the same value each time.
    const PixelRect written[] = {scaler.Update(frame.surface, scaled.surface, a),
                                 scaler.Update(frame.surface, scaled.surface, b),
                                 scaler.Update(frame.surface, scaled.surface, edge)};
    scaler.ScaleAll(frame.surface, whole.surface);
    int x = 0, y = 0;
    EXPECT_EQ(MaxDifference(scaled, whole, &x, &y), 0) << "at " << x << "," << y;
    for (y = 0; y < s.dh; ++y) {
      for (x = 0; x < s.dw; ++x) {
        // A written rectangle may also hold pixels that came out unchanged; only a changed pixel
        // outside all three is an error.
        if (std::memcmp(before.At(x, y), whole.At(x, y), 3) == 0) continue;
        ASSERT_TRUE(Inside(written[0], x, y) || Inside(written[1], x, y) || Inside(written[2], x, y))
            << "changed outside the written rectangles at " << x << "," << y;
      }
    }
  }
}

TEST(FrameScaler, UpdateWritesOnlyItsRectangle) {
  for (const Sizes& s : kSizes) {
    SCOPED_TRACE(std::to_string(s.dw) + "x" + std::to_string(s.dh));
    Canvas frame(s.sw, s.sh), scaled(s.dw, s.dh);
    frame.Fill(Noise);
    std::fill(scaled.bytes.begin(), scaled.bytes.end(), 0xAB);
    FrameScaler scaler;
    scaler.Configure(s.sw, s.sh, s.dw, s.dh, s.filter);
    const PixelRect r = scaler.Update(frame.surface, scaled.surface, {50, 20, 58, 25});
    ASSERT_FALSE(r.Empty());
    // At 64 x 36 a bicubic window spans 11 source columns, from 3d - 4 to 3d + 6. Columns 50 to 57
    // are therefore read by destination columns 15 to 20, 6 of them against a limit of 16.
    EXPECT_LT(r.right - r.left, s.dw / 4) << "a small change stays local";
    EXPECT_LT(r.bottom - r.top, s.dh / 4);
    for (int y = 0; y < s.dh; ++y) {
      for (int x = 0; x < s.dw; ++x) {
        if (Inside(r, x, y)) continue;
        const std::uint8_t* p = scaled.At(x, y);
        ASSERT_TRUE(p[0] == 0xAB && p[1] == 0xAB && p[2] == 0xAB) << x << "," << y;
      }
    }
    // Right is exclusive, so clipping leaves columns 0 to 0, which is empty.
    EXPECT_TRUE(scaler.Update(frame.surface, scaled.surface, {-9, -9, 0, 5}).Empty()) << "outside the frame";
  }
}

TEST(FrameScaler, FlatStaysFlatAndOneToOneCopies) {
  for (const Sizes& s : kSizes) {
    SCOPED_TRACE(std::to_string(s.dw) + "x" + std::to_string(s.dh));
    Canvas frame(s.sw, s.sh), scaled(s.dw, s.dh);
    // Holds because each pixel's weights sum to exactly 16384: for the blue byte 193, (193 * 16384
    // + 8192) >> 14 is 193 again in both passes, even with bicubic's negative weights.
    frame.Fill([](int, int) { return 0x3080C1u; });
    FrameScaler scaler;
    scaler.Configure(s.sw, s.sh, s.dw, s.dh, s.filter);
    scaler.ScaleAll(frame.surface, scaled.surface);
    for (int y = 0; y < s.dh; ++y)
      for (int x = 0; x < s.dw; ++x)
        ASSERT_EQ(scaled.At(x, y)[0] | scaled.At(x, y)[1] << 8 | scaled.At(x, y)[2] << 16, 0x3080C1) << x << "," << y;
  }
  Canvas frame(37, 21), copy(37, 21);
  frame.Fill(Noise);
  // At equal sizes every window shrinks to one pixel of full weight, as the kernels are 1 at
  // distance 0 and 0 at whole distances.
  for (ScaleFilter f : {ScaleFilter::Nearest, ScaleFilter::Bilinear, ScaleFilter::Bicubic}) {
    FrameScaler scaler;
    scaler.Configure(37, 21, 37, 21, f);
    scaler.ScaleAll(frame.surface, copy.surface);
    EXPECT_EQ(MaxDifference(frame, copy), 0);
  }
}

// Smooth content keeps its values: the scaled picture is close to the same
// function sampled at the destination pixels' centres.
TEST(FrameScaler, SmoothPicturesScaleFaithfully) {
  // Stays between 21 and 247 over the 480 x 270 frame, so the cast to a byte cannot wrap. The
  // phase differs by channel, so mixed-up channels would show.
  auto value = [](double u, double v, int c) {
    return 128 + 80 * std::sin(u / 9.0 + c) * std::cos(v / 13.0 - c) + 0.08 * u - 0.1 * v;
  };
  const struct {
    int dw, dh;
    double minPsnr;
  } cases[] = {{436, 243, 48}, {341, 192, 48}, {640, 360, 48}, {160, 90, 48}};
  constexpr int sw = 480, sh = 270;
  Canvas frame(sw, sh);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      for (int c = 0; c < 3; ++c) frame.At(x, y)[c] = static_cast<std::uint8_t>(std::lround(value(x + 0.5, y + 0.5, c)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dw);
    Canvas scaled(c.dw, c.dh);
    FrameScaler scaler;
    scaler.Configure(sw, sh, c.dw, c.dh, ScaleFilter::Bicubic);
    scaler.ScaleAll(frame.surface, scaled.surface);
    double squares = 0;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          // Maps the destination pixel's centre into the source, as BuildAxis does: at width 160,
          // pixel 0 lands on 1.5, the middle of source pixels 0 to 2.
          const double want = value((x + 0.5) * sw / c.dw, (y + 0.5) * sh / c.dh, ch);
          const double d = scaled.At(x, y)[ch] - want;
          squares += d * d;
        }
      }
    }
    // 48 dB allows a mean squared error of about 1.03, or roughly one level per channel.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * c.dw * c.dh)));
    EXPECT_GE(psnr, c.minPsnr);
  }
}

// Shrinking averages what falls into each pixel: fine detail turns into its
// mean instead of aliasing.
TEST(FrameScaler, ShrinkingAveragesFineDetail) {
  Canvas frame(192, 108);
  // Neighbours are 0 and 255, with a mean of 127.5. A filter that did not widen would, at a third
  // of the size, pick single pixels and miss 128 by 127 or more.
  frame.Fill([](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });
  for (ScaleFilter f : {ScaleFilter::Bilinear, ScaleFilter::Bicubic}) {
    for (auto [dw, dh] : {std::pair{64, 36}, {97, 54}, {150, 80}}) {
      SCOPED_TRACE(dw);
      Canvas scaled(dw, dh);
      FrameScaler scaler;
      scaler.Configure(192, 108, dw, dh, f);
      scaler.ScaleAll(frame.surface, scaled.surface);
      int worst = 0;
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) worst = std::max(worst, std::abs(scaled.At(x, y)[1] - 128));
      EXPECT_LE(worst, 24);
    }
  }
}

TEST(FrameScaler, VectorAndPlainCodeGiveTheSameBytes) {
  for (const Sizes& s : kSizes) {
    SCOPED_TRACE(std::to_string(s.dw) + "x" + std::to_string(s.dh));
    Canvas frame(s.sw, s.sh), vector(s.dw, s.dh), plain(s.dw, s.dh);
    frame.Fill(Noise);
    // No tolerance is needed, as both passes add the same integer products. At 174 pixels a row
    // has 522 bytes: the vector code does 512 and leaves the last 10 to VerticalPlain.
    FrameScaler fast, slow(false);
    fast.Configure(s.sw, s.sh, s.dw, s.dh, s.filter);
    slow.Configure(s.sw, s.sh, s.dw, s.dh, s.filter);
    fast.ScaleAll(frame.surface, vector.surface);
    slow.ScaleAll(frame.surface, plain.surface);
    EXPECT_EQ(MaxDifference(vector, plain), 0);
  }
}

}  // namespace
}  // namespace korv
