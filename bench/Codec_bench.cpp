// Cost and size of the picture codecs on a synthetic 1920 × 1080 screen (two
// windows of text over a gradient desktop): PNG at every depth, JPEG at two
// qualities, decoding both back, and one small region as a delta frame has.
//   Codec_bench [iterations]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/DecodedPicture.h"
#include "codec/JpegCodec.h"
#include "codec/PixelView.h"
#include "codec/PngCodec.h"

using namespace korv;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A screen picture at one depth. The views it hands out point into bits and palette, so they must
// not outlive it or a change to either vector.
struct Surface {
  int bpp = 32;
  std::ptrdiff_t rowBytes = 0;
  std::vector<std::uint8_t> bits;  // bottom-up, as a DIB section holds them
  std::vector<std::uint8_t> palette;

  PixelView View(int left = 0, int top = 0, int width = kWidth, int height = kHeight) const {
    // The view starts at the region's lowest row, which comes first in memory. For the region 200,
    // 300, 96 x 18 at 32 bits that is row 1080 - 300 - 18 = 762 of the buffer, 800 bytes in.
    const std::uint8_t* bottom = bits.data() + (kHeight - top - height) * rowBytes + left * bpp / 8;
    PixelView v = PixelView::BottomUp(bottom, width, height, bpp, rowBytes);
    if (!palette.empty()) {
      v.palette = palette.data();
      v.paletteEntries = static_cast<std::int32_t>(palette.size() / 4);
    }
    return v;
  }
};

// Blue, green, red of the screen, top row first.
std::vector<std::uint8_t> DrawScreen() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 3);
  auto put = [&](int x, int y, int r, int g, int b) {
    // Clipping here lets the drawing loops ignore the screen's edges.
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 3];
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) put(x, y, 20 + y * 60 / kHeight, 60 + y * 80 / kHeight, 140 + y * 100 / kHeight);
  // The fixed seed draws the same screen on each run, so sizes and times can be compared. The
  // shift drops the low bits, which repeat soonest in a generator of this kind.
  std::uint32_t seed = 12345;
  auto rnd = [&] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
  // The second window overlaps the first and is drawn over it, text included.
  const struct { int x, y, w, h; } windows[] = {{60, 40, 1100, 800}, {700, 200, 1150, 780}};
  for (const auto& w : windows) {
    for (int y = 0; y < w.h; ++y)
      for (int x = 0; x < w.w; ++x) {
        if (y < 30)  // title bar gradient
          put(w.x + x, w.y + y, 10 + x * 120 / w.w, 36 + x * 100 / w.w, 106 + x * 140 / w.w);
        else if (x < 2 || x > w.w - 3 || y > w.h - 3)
          put(w.x + x, w.y + y, 160, 160, 160);
        else
          put(w.x + x, w.y + y, 255, 255, 255);
      }
    // Lines of words in a 64-glyph font of 8 × 16 cells, some in blue, with
    // grey anti-aliasing pixels.
    for (int ty = w.y + 44; ty < w.y + w.h - 20; ty += 18) {
      const int length = 40 + static_cast<int>(rnd() % 90);
      const int blue = rnd() % 7 == 0 ? 200 : 0;
      int cx = w.x + 10;
      for (int c = 0; c < length && cx < w.x + w.w - 12; ++c, cx += 8) {
        // About one cell in six stays blank and separates the words.
        if (rnd() % 6 == 0) continue;
        // The multiplication spreads an index of 0 to 63 over 32 bits. The same index gives the
        // same pattern each time, so glyphs recur as in real text and the encoders find repeats.
        const std::uint32_t glyph = (rnd() % 64) * 2654435761u;
        for (int gy = 2; gy < 14; ++gy)
          for (int gx = 1; gx < 7; ++gx) {
            // The pattern decides which pixels of the fixed strokes are set; the margins left by
            // gx and gy keep neighbouring cells apart.
            const bool stroke = (glyph >> ((gx + gy * 3) % 24)) & 1;
            const bool shape = gx == 1 || gx == 5 || gy == 3 || gy == 8 || gy == 13;
            if (stroke && shape)
              put(cx + gx, ty + gy, 0, 0, blue);
            else if (((glyph >> ((gx * 5 + gy) % 24)) & 7) == 0)
              put(cx + gx, ty + gy, 170, 170, 170);
          }
      }
    }
  }
  for (int y = kHeight - 40; y < kHeight; ++y)  // task bar
    for (int x = 0; x < kWidth; ++x) put(x, y, 30, 30, 40 + (y - kHeight + 40));
  return px;
}

// Converts the top-down picture to a bottom-up surface of 8, 16, 24 or 32 bits.
Surface MakeSurface(const std::vector<std::uint8_t>& bgr, int bpp) {
  Surface s;
  s.bpp = bpp;
  // Rows are padded to four bytes, as a DIB requires.
  s.rowBytes = ((kWidth * bpp + 31) / 32) * 4;
  s.bits.assign(static_cast<std::size_t>(s.rowBytes) * kHeight, 0);
  if (bpp == 8) {  // 3-3-2 colour cube
    for (int i = 0; i < 256; ++i) {
      // Palette entries are blue, green, red and a zero byte. The index holds red in its top three
      // bits, then three of green and two of blue, which must match the packing in the 8-bit case
      // below.
      const std::uint8_t entry[4] = {static_cast<std::uint8_t>((i & 3) * 85), static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7),
                                     static_cast<std::uint8_t>((i >> 5) * 255 / 7), 0};
      s.palette.insert(s.palette.end(), entry, entry + 4);
    }
  }
  for (int y = 0; y < kHeight; ++y) {
    // The top row of the picture goes to the end of the buffer.
    std::uint8_t* row = s.bits.data() + (kHeight - 1 - y) * s.rowBytes;
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      switch (bpp) {
        // Red 255, green 128, blue 64 packs to 224 + 16 + 1 = 241, and palette entry 241 gives
        // back 255, 145, 85.
        case 8: row[x] = static_cast<std::uint8_t>((p[2] >> 5) << 5 | (p[1] >> 5) << 2 | p[0] >> 6); break;
        case 16: {
          // Five bits for each colour with the top bit clear: white becomes 0x7FFF.
          const unsigned v = (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3;
          row[2 * x] = static_cast<std::uint8_t>(v);
          row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default:
          // At 32 bits the fourth byte keeps the zero from assign.
          std::copy(p, p + 3, row + x * (bpp / 8));
      }
    }
  }
  return s;
}

// Times n calls of f, which returns the byte count to print; the count of the last call is shown.
// n must be at least 1, since the median and the minimum index into the samples. With 15 runs the
// median is ms[7].
template <typename F>
void Report(const char* name, int n, F f) {
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (int i = 0; i < n; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    bytes = f();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-32s median %8.3f ms   min %8.3f ms   %9zu bytes\n", name, ms[ms.size() / 2], ms[0], bytes);
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 15;
  // An argument that is not a number reads as 0 and is raised to one run, as Report needs.
  if (n < 1) n = 1;
  const std::vector<std::uint8_t> screen = DrawScreen();
  const Surface surfaces[] = {MakeSurface(screen, 32), MakeSurface(screen, 24), MakeSurface(screen, 16),
                              MakeSurface(screen, 8)};
  const Surface& s32 = surfaces[0];
  std::printf("%d x %d screen, %d runs each\n", kWidth, kHeight, n);

  Bytes out;
  for (const Surface& s : surfaces) {
    char name[64];
    std::snprintf(name, sizeof name, "EncodePng %d bits", s.bpp);
    Report(name, n, [&] { EncodePng(s.View(), out); return out.size(); });
  }
  for (int quality : {30, 75}) {
    char name[64];
    std::snprintf(name, sizeof name, "EncodeJpeg 32 bits q%d", quality);
    Report(name, n, [&] { EncodeJpeg(s32.View(), quality, out); return out.size(); });
    std::snprintf(name, sizeof name, "EncodeJpeg 16 bits q%d", quality);
    Report(name, n, [&] { EncodeJpeg(surfaces[2].View(), quality, out); return out.size(); });
  }

  // The decoder's inputs are encoded once, outside the timed calls.
  Bytes png, jpeg;
  EncodePng(s32.View(), png);
  EncodeJpeg(s32.View(), 30, jpeg);
  DecodedPicture picture;
  // For decoding, the byte column shows the size of the decoded pixels, not of the file.
  Report("DecodePicture PNG", n, [&] { DecodePicture(png.data(), png.size(), picture); return picture.pixels.size(); });
  Report("DecodePicture JPEG q30", n, [&] { DecodePicture(jpeg.data(), jpeg.size(), picture); return picture.pixels.size(); });

  // A region of text as a delta frame sends it (a typed word).
  const int m = n * 20;
  // The region is tiny beside the screen, so twenty times as many runs steady the median at little
  // cost.
  Report("EncodePng 32 bits 96x18", m, [&] { EncodePng(s32.View(200, 300, 96, 18), out); return out.size(); });
  Report("EncodeJpeg 32 bits q30 96x18", m, [&] { EncodeJpeg(s32.View(200, 300, 96, 18), 30, out); return out.size(); });
  // Replaces the full-screen PNG with the region's, so this must stay after the full-screen
  // decoding above.
  EncodePng(s32.View(200, 300, 96, 18), png);
  Report("DecodePicture PNG 96x18", m, [&] { DecodePicture(png.data(), png.size(), picture); return picture.pixels.size(); });
  return 0;
}
