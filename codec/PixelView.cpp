/*
 * Describes a DIB's pixels in place and turns a row of them into red, green, blue bytes. The view
 * owns nothing, so the bits and palette must outlive it. Valid has to succeed before a row is
 * read, since the row functions check neither sizes nor pointers.
 */
#include "codec/PixelView.h"

#include <cstdlib>

namespace korv {

PixelView PixelView::BottomUp(const std::uint8_t* bottom, std::int32_t width, std::int32_t height,
                              std::int32_t bitsPerPixel, std::ptrdiff_t rowBytes) {
  PixelView v;
  v.width = width;
  v.height = height;
  v.bitsPerPixel = bitsPerPixel;
  v.stride = -rowBytes;
  // Height 5 and rowBytes 8 put top at bottom + 32. Without the test a zero height would point
  // before the buffer.
  v.top = height > 0 ? bottom + static_cast<std::ptrdiff_t>(height - 1) * rowBytes : bottom;
  return v;
}

std::size_t PixelView::PixelBytes() const {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 7) / 8;
}

bool PixelView::Valid() const {
  switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  if (static_cast<std::int64_t>(width) * height > kMaxPicturePixels) return false;
  // Comes after the size checks, because PixelBytes casts width to unsigned and a negative one
  // would turn huge.
  if (!top || static_cast<std::size_t>(std::llabs(stride)) < PixelBytes()) return false;
  if (bitsPerPixel <= 8 && (!palette || paletteEntries <= 0)) return false;
  return true;
}

namespace {

void PaletteRow(const PixelView& v, const std::uint8_t* src, std::uint8_t* rgb) {
  const int bpp = v.bitsPerPixel;
  const int perByte = 8 / bpp;
  const unsigned mask = (1u << bpp) - 1;
  for (std::int32_t x = 0; x < v.width; ++x) {
    // The leftmost pixel is in the top bits: at 4 bits, x = 1 gives shift 0, the low half.
    const int shift = 8 - bpp * (x % perByte + 1);
    const unsigned index = (src[x / perByte] >> shift) & mask;
    if (index < static_cast<unsigned>(v.paletteEntries)) {
      const std::uint8_t* q = v.palette + 4 * index;
      rgb[0] = q[2];
      rgb[1] = q[1];
      rgb[2] = q[0];
    } else {
      rgb[0] = rgb[1] = rgb[2] = 0;
    }
    rgb += 3;
  }
}

// Repeating the top bits keeps both ends of the range exact: 0 stays 0 and 31 becomes 248 | 7 =
// 255.
std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

}  // namespace

void ExpandRowToRgb(const PixelView& v, std::int32_t y, std::uint8_t* rgb) {
  const std::uint8_t* src = v.Row(y);
  switch (v.bitsPerPixel) {
    case 1: case 4: case 8:
      PaletteRow(v, src, rgb);
      return;
    case 16:
      for (std::int32_t x = 0; x < v.width; ++x, src += 2, rgb += 3) {
        const unsigned p = src[0] | (src[1] << 8);
        rgb[0] = Widen5((p >> 10) & 31);
        rgb[1] = Widen5((p >> 5) & 31);
        rgb[2] = Widen5(p & 31);
      }
      return;
    default: {
      const int step = v.bitsPerPixel / 8;
      for (std::int32_t x = 0; x < v.width; ++x, src += step, rgb += 3) {
        rgb[0] = src[2];
        rgb[1] = src[1];
        rgb[2] = src[0];
      }
    }
  }
}

}  // namespace korv
