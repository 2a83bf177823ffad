/*
 * Rescales an image list by turning each image into plain pixels, averaging those to the new size,
 * and laying the results out as one wide strip with a one-bit mask, which a new list splits up
 * again. Images pass one at a time through ReadImage and Resample, and ScaleImageList writes the
 * pixels straight into the strip's memory. The screen DC, mask bitmap and new list have scoped
 * owners, so an early return releases them; only a finished list is handed to the caller.
 */
#include "framework/ImageList_win.h"

#include <cstdint>
#include <vector>

#include "framework/DibSection_win.h"
#include "framework/ScopedImageList_win.h"
#include "framework/Scoped_win.h"

namespace korv {
namespace {

// Pixels 0xRRGGBB, with an opacity of 0 or 1 each.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> colour;
  std::vector<std::uint8_t> opaque;
};

// A 32-bit top-down DIB section to draw into and read back.
DibSection MakeSurface(HDC screen, int w, int h) {
  return DibSection::Make(w, h, 32, DibSection::Rows::TopDown, nullptr, 0, screen);
}

std::uint32_t* Pixels(const DibSection& s) { return reinterpret_cast<std::uint32_t*>(s.bits()); }

// The image drawn over black and over white: what stays the same is its own.
Picture ReadImage(HIMAGELIST list, int index, int w, int h, HDC screen) {
  Picture pic;
  const DibSection black = MakeSurface(screen, w, h), white = MakeSurface(screen, w, h);
  if (!black || !white) return pic;
  for (const DibSection* s : {&black, &white}) {
    RECT all{0, 0, w, h};
    FillRect(s->dc(), &all, static_cast<HBRUSH>(GetStockObject(s == &black ? BLACK_BRUSH : WHITE_BRUSH)));
    ImageList_Draw(list, index, s->dc(), 0, 0, ILD_TRANSPARENT);
    // GDI may batch its drawing, so it must be flushed before the bits are read directly.
    GdiFlush();
  }
  pic.width = w;
  pic.height = h;
  pic.colour.resize(static_cast<size_t>(w) * h);
  pic.opaque.resize(pic.colour.size());
  for (size_t i = 0; i < pic.colour.size(); ++i) {
    const std::uint32_t b = Pixels(black)[i] & 0xFFFFFF, c = Pixels(white)[i] & 0xFFFFFF;
    // A pixel the image leaves alone reads 0x000000 over black and 0xFFFFFF over white, so it
    // differs and counts as transparent. The top byte is masked off above because it holds no
    // colour.
    pic.opaque[i] = b == c;
    pic.colour[i] = b;
  }
  return pic;
}

// How much of source pixel i ([i, i+1)) lies in [from, to), in source units.
double Overlap(int i, double from, double to) {
  // For [0.8, 1.6), pixel 0 gives 1 - 0.8 = 0.2 and pixel 1 gives 1.6 - 1 = 0.6.
  const double lo = i > from ? i : from, hi = i + 1 < to ? i + 1 : to;
  return hi > lo ? hi - lo : 0;
}

Picture Resample(const Picture& src, int w, int h) {
  Picture out;
  out.width = w;
  out.height = h;
  out.colour.resize(static_cast<size_t>(w) * h);
  out.opaque.resize(out.colour.size());
  // Source pixels per new pixel: going from 16 to 20 wide gives 0.8, so new column 1 covers [0.8,
  // 1.6).
  const double sx = static_cast<double>(src.width) / w, sy = static_cast<double>(src.height) / h;
  for (int y = 0; y < h; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (int x = 0; x < w; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double cover = 0, r = 0, g = 0, b = 0;
      // Truncation finds the first source row touched; the height bound also stops a y1 that
      // rounding pushed past the last row.
      for (int j = static_cast<int>(y0); j < src.height && j < y1; ++j) {
        const double wy = Overlap(j, y0, y1);
        for (int i = static_cast<int>(x0); i < src.width && i < x1; ++i) {
          const size_t at = static_cast<size_t>(j) * src.width + i;
          if (!src.opaque[at]) continue;
          const double a = wy * Overlap(i, x0, x1);
          const std::uint32_t c = src.colour[at];
          cover += a;
          r += a * ((c >> 16) & 0xFF);
          g += a * ((c >> 8) & 0xFF);
          b += a * (c & 0xFF);
        }
      }
      const size_t at = static_cast<size_t>(y) * w + x;
      // When halving, a new pixel covers an area of 4: two opaque source pixels give 2 * 2 = 4 and
      // pass, one does not. Skipped pixels stay transparent black, and cover is above zero for the
      // division below.
      if (cover * 2 < sx * sy || cover <= 0) continue;
      out.opaque[at] = 1;
      auto channel = [&](double v) { return static_cast<std::uint32_t>(v / cover + 0.5); };
      out.colour[at] = channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  }
  return out;
}

}  // namespace

HIMAGELIST ScaleImageList(HIMAGELIST list, int width, int height) {
  int w = 0, h = 0;
  const int count = list ? ImageList_GetImageCount(list) : 0;
  // A null list has a count of 0, so the test ends before its size is asked for.
  if (count <= 0 || !ImageList_GetIconSize(list, &w, &h) || width <= 0 || height <= 0) return nullptr;
  ScopedWindowDC screen(nullptr);
  // All images side by side, as ImageList_Add splits a strip.
  DibSection strip = MakeSurface(screen.get(), width * count, height);
  if (!strip) return nullptr;
  // A strip 100 pixels wide needs 115 / 16 = 7 words, so 14 bytes a row.
  const int maskStride = (width * count + 15) / 16 * 2;  // monochrome rows are WORD-aligned
  std::vector<std::uint8_t> mask(static_cast<size_t>(maskStride) * height, 0);
  for (int n = 0; n < count; ++n) {
    const Picture pic = Resample(ReadImage(list, n, w, h, screen.get()), width, height);
    if (pic.colour.empty()) return nullptr;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * width + x;
        const int sx = n * width + x;
        Pixels(strip)[static_cast<size_t>(y) * width * count + sx] = pic.opaque[at] ? pic.colour[at] : 0;
        // A set mask bit means transparent, and the leftmost pixel is the highest bit: column 10
        // is 0x20 in byte 1.
        if (!pic.opaque[at]) mask[static_cast<size_t>(y) * maskStride + sx / 8] |= 0x80 >> (sx % 8);
      }
    }
  }
  ScopedBitmap maskBitmap(CreateBitmap(width * count, height, 1, 1, mask.data()));
  ScopedImageList out(ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, count, 0));
  if (!out || !maskBitmap) return nullptr;
  // The list selects the strip into a DC of its own.
  strip.Unselect();
  if (ImageList_Add(out, strip.bitmap(), maskBitmap.get()) < 0) return nullptr;
  return out.release();
}

}  // namespace korv
