/*
 * Composes regions into one 24-bit bitmap that lives inside a frame record, so the pixels and the
 * headers share a single buffer. Reset lays out that buffer and has to succeed before Paint can do
 * anything. PaintRecord feeds each non-empty region of another record to Paint, which sends raw
 * bitmaps to PaintBitmap and other payloads through the codec to PaintDecoded. Both clip to the
 * picture and write through Row.
 */
#include "player/FramePicture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/PictureSize.h"
#include "codec/PixelView.h"
#include "format/BitmapHeader.h"
#include "format/FrameRecordReader.h"
#include "format/FrameRecordWriter.h"
#include "format/PictureHeader.h"

namespace korv {
namespace {

// The columns [x, x + w) of a region that fall inside a picture `width` wide.
struct Span {
  std::int32_t from = 0;  // first picture column
  std::int32_t skip = 0;  // region columns left of the picture
  std::int32_t count = 0;
};
// Works in 64 bits so that x + w cannot overflow. With x = -5, w = 20 and width = 10 the result is
// from 0, skip 5, count 10; a region wholly outside gives count 0.
Span Clip(std::int64_t x, std::int64_t w, std::int32_t width) {
  const std::int64_t from = std::max<std::int64_t>(x, 0);
  const std::int64_t to = std::min<std::int64_t>(x + w, width);
  if (to <= from) return {};
  return {static_cast<std::int32_t>(from), static_cast<std::int32_t>(from - x), static_cast<std::int32_t>(to - from)};
}

}  // namespace

bool FramePicture::Reset(std::int32_t width, std::int32_t height) {
  // Zeroed first, so after a failed Reset the picture is empty and Paint refuses on width_ == 0.
  width_ = height_ = stride_ = 0;
  record_.clear();
  if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxPicturePixels) return false;
  const std::int32_t stride = DibRowBytes(width, 24);
  const std::size_t pixels = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  try {
    record_.assign(kBitsAt + pixels, 0);
  } catch (const std::bad_alloc&) {
    record_ = Bytes();
    return false;
  }
  // The length covers the 54 header bytes and the pixels, not the entry or the marker. A 4 x 2
  // picture has rows of 12 bytes, so 24 bytes of pixels, length 78 and a record of 99 bytes.
  StoreI32(record_.data() + 8, static_cast<std::int32_t>(54 + pixels));
  std::memcpy(record_.data() + 12, kFrameMarker, sizeof kFrameMarker);
  std::uint8_t* bmp = record_.data() + 21;
  bmp[0] = 'B';
  bmp[1] = 'M';
  StoreU32(bmp + 2, static_cast<std::uint32_t>(pixels));
  StoreU32(bmp + 10, 54);
  const Bytes info = MakeBitmapInfoHeader(24, width, height);
  std::memcpy(bmp + 14, info.data(), info.size());
  width_ = width;
  height_ = height;
  stride_ = stride;
  return true;
}

bool FramePicture::Paint(std::int32_t x, std::int32_t y, const std::uint8_t* payload, std::size_t size) {
  if (!payload || size == 0 || width_ == 0) return false;
  std::int64_t w = 0, h = 0;
  // Checked before decoding, so a region that declares an unfitting size costs no decoding. A
  // payload whose size cannot be read goes on to the decoders.
  if (DeclaredPictureSize(payload, size, w, h) && !RegionPictureFits(w, h, width_, height_)) return false;
  try {
    if (size >= 2 && payload[0] == 'B' && payload[1] == 'M') return PaintBitmap(x, y, payload, size);
    if (!DecodePicture(payload, size, decoded_)) return false;
    PaintDecoded(x, y);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool FramePicture::PaintBitmap(std::int32_t x, std::int32_t y, const std::uint8_t* payload, std::size_t size) {
  const Bytes file = CompletePayload(payload, size);
  // Must come before the header fields are used: the pixel pointer and the row count below are
  // built from them.
  if (!PayloadFitsItsBytes(file)) return false;
  const std::uint8_t* p = file.data();
  const std::int32_t w = LoadI32(p, file.size(), 18);
  const std::int32_t h = LoadI32(p, file.size(), 22);
  const std::int32_t bits = LoadU16(p, file.size(), 28);
  const std::int32_t rows = h < 0 ? -h : h;
  const std::ptrdiff_t rowBytes = DibRowBytes(w, bits);
  const std::uint8_t* pixels = p + LoadU32(p, file.size(), 10);
  PixelView view;
  // A positive height means the rows are stored bottom first, a negative one top first; either way
  // view.Row(0) is the top row.
  if (h > 0) {
    view = PixelView::BottomUp(pixels, w, rows, bits, rowBytes);
  } else {
    view.width = w;
    view.height = rows;
    view.bitsPerPixel = bits;
    view.top = pixels;
    view.stride = rowBytes;
  }
  if (bits <= 8) {
    view.palette = p + 54;
    // One entry for each value a pixel can hold: 16 for 4 bits, 256 for 8.
    view.paletteEntries = 1 << bits;
  }
  if (!view.Valid()) return false;
  const Span cols = Clip(x, w, width_);
  if (cols.count == 0) return true;
  // Sized for the whole region row, since the expansion does not skip clipped columns. It happens
  // before any row is written, so a failed allocation here leaves the picture untouched.
  row_.resize(static_cast<std::size_t>(w) * 3);
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::int64_t py = static_cast<std::int64_t>(y) + r;
    // Rows run downwards: those above the picture are passed over, and the first one below it ends
    // the loop.
    if (py < 0) continue;
    if (py >= height_) break;
    std::uint8_t* dst = Row(static_cast<std::int32_t>(py)) + static_cast<std::size_t>(cols.from) * 3;
    // 24-bit rows are already blue, green, red and can be copied; other depths are expanded to
    // red, green, blue and swapped below.
    if (bits == 24) {
      std::memcpy(dst, view.Row(r) + static_cast<std::size_t>(cols.skip) * 3, static_cast<std::size_t>(cols.count) * 3);
      continue;
    }
    ExpandRowToRgb(view, r, row_.data());
    const std::uint8_t* src = row_.data() + static_cast<std::size_t>(cols.skip) * 3;
    for (std::int32_t i = 0; i < cols.count; ++i, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return true;
}

void FramePicture::PaintDecoded(std::int32_t x, std::int32_t y) {
  const DecodedPicture& d = decoded_;
  const Span cols = Clip(x, d.width, width_);
  if (cols.count == 0) return;
  for (std::int32_t r = 0; r < d.height; ++r) {
    const std::int64_t py = static_cast<std::int64_t>(y) + r;
    if (py < 0) continue;
    if (py >= height_) break;
    const std::uint8_t* src =
        d.pixels.data() + (static_cast<std::size_t>(r) * d.width + static_cast<std::size_t>(cols.skip)) * 4;
    std::uint8_t* dst = Row(static_cast<std::int32_t>(py)) + static_cast<std::size_t>(cols.from) * 3;
    for (std::int32_t i = 0; i < cols.count; ++i, src += 4, dst += 3) {
      const unsigned a = src[3];
      if (a == 255) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      } else if (a != 0) {
        // Adding 127 rounds the division to nearest. Source 200 at alpha 128 over 100 gives (25600
        // + 12700 + 127) / 255 = 150.
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * a + dst[c] * (255 - a) + 127) / 255);
      }
    }
  }
}

void FramePicture::PaintRecord(const std::uint8_t* record, std::size_t size) {
  const ParsedRecord parsed = ParseFrameRecord(record, size);
  for (const RecordRegion& r : parsed.regions) {
    // The result is ignored on purpose of order: a region that cannot be painted is left out, and
    // the later ones still go over the earlier.
    if (r.payloadSize > 0) Paint(r.x, r.y, r.payload, r.payloadSize);
  }
}

}  // namespace korv
