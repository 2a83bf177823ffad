/*
 * Turns an uncompressed bitmap file in memory into top-down rows of blue, green, red and alpha
 * bytes. ReadHeader reduces both header kinds to one BmpHeader; DecodeBmp checks its sizes against
 * the picture limits and the file's length, then lays a PixelView over the file's own bytes for
 * Expand to copy from. The order matters: the copying loops check no bounds and rely on those
 * tests.
 */
#include "codec/BmpDecoder.h"

#include <new>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "codec/DecodedPicture.h"
#include "codec/PixelView.h"

namespace korv {
namespace {

constexpr std::size_t kFileHeaderSize = 14;

struct BmpHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: the rows run top-down
  std::uint32_t bits = 0;
  std::uint32_t pixelOffset = 0;
  std::uint32_t headerSize = 0;
  std::uint32_t colorsUsed = 0;
  std::uint32_t entryBytes = 4;  // RGBQUAD; RGBTRIPLE after a core header
};

// False for a file that is no uncompressed bitmap of a known depth.
bool ReadHeader(const std::uint8_t* data, std::size_t size, BmpHeader& h) {
  // 26 bytes are the file header plus the smallest accepted header, 14 + 12.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  h.pixelOffset = LoadU32(data, size, 10);
  h.headerSize = LoadU32(data, size, 14);
  std::uint32_t compression = 0;
  if (h.headerSize == 12) {  // BITMAPCOREHEADER
    h.width = LoadU16(data, size, 18);
    h.height = static_cast<std::int16_t>(LoadU16(data, size, 20));
    h.bits = LoadU16(data, size, 24);
    h.entryBytes = 3;
  } else if (h.headerSize >= 40 && size >= 54) {
    h.width = LoadI32(data, size, 18);
    h.height = LoadI32(data, size, 22);
    h.bits = LoadU16(data, size, 28);
    compression = LoadU32(data, size, 30);
    h.colorsUsed = LoadU32(data, size, 46);
  } else {
    return false;
  }
  switch (h.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  return compression == 0;
}

// The colour table right after the header as 256 RGBQUADs; the entries the
// file leaves out stay black.
void ReadColourTable(const std::uint8_t* data, std::size_t size, const BmpHeader& h, std::uint8_t* table) {
  // A count of zero means a full table, 256 entries at 8 bits. The shift needs a small depth, so
  // the caller comes here only for 8 bits or fewer, and the cap keeps the writes inside the
  // table's 1024 bytes.
  std::uint64_t entries = h.colorsUsed == 0 ? (1u << h.bits) : h.colorsUsed;
  if (entries > 256) entries = 256;
  const std::uint64_t start = kFileHeaderSize + std::uint64_t{h.headerSize};
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t at = start + i * h.entryBytes;
    // Only three bytes of an entry are used, so one cut off before its fourth still counts.
    if (at + 3 > size) break;
    table[i * 4] = data[at];
    table[i * 4 + 1] = data[at + 1];
    table[i * 4 + 2] = data[at + 2];
  }
}

bool Expand(const PixelView& view, DecodedPicture& out) {
  try {
    out.pixels.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * 4);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(view.width) * 3);
    std::uint8_t* dst = out.pixels.data();
    for (std::int32_t y = 0; y < view.height; ++y) {
      // Blue, green, red already at 24 and 32 bits; the other depths through
      // the expansion the encoders use.
      const std::uint8_t* src = view.Row(y);
      std::size_t step = static_cast<std::size_t>(view.bitsPerPixel / 8);
      if (view.bitsPerPixel < 24) {
        ExpandRowToRgb(view, y, rgb.data());
        // The expansion puts red first, the output blue.
        for (std::size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
        src = rgb.data();
        step = 3;
      }
      for (std::int32_t x = 0; x < view.width; ++x, src += step, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  out.width = view.width;
  out.height = view.height;
  return true;
}

}  // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedPicture& out) {
  out.Clear();
  BmpHeader h;
  if (!data || !ReadHeader(data, size, h)) return false;
  // In 64 bits even the lowest 32-bit height, -2147483648, can be negated.
  const std::int64_t rows = h.height < 0 ? -h.height : h.height;
  if (h.width <= 0 || rows <= 0 || h.width > kMaxPictureSide || rows > kMaxPictureSide ||
      h.width * rows > kMaxPicturePixels)
    return false;
  // Rows are padded to whole 32-bit words: 9 pixels at 8 bits give (72 + 31) >> 5 = 3 words, 12
  // bytes.
  const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(h.width) * h.bits + 31) >> 5) << 2;
  // The offset is compared with the size before the subtraction, which would otherwise wrap round.
  if (h.pixelOffset < kFileHeaderSize + std::uint64_t{h.headerSize} || h.pixelOffset > size ||
      rowBytes * static_cast<std::uint64_t>(rows) > size - h.pixelOffset)
    return false;

  const std::uint8_t* pixels = data + h.pixelOffset;
  const auto width = static_cast<std::int32_t>(h.width), height = static_cast<std::int32_t>(rows);
  PixelView view = PixelView::BottomUp(pixels, width, height, static_cast<std::int32_t>(h.bits),
                                       static_cast<std::ptrdiff_t>(rowBytes));
  // Top-down rows start at the first stored row and step forwards.
  if (h.height < 0) {
    view.top = pixels;
    view.stride = static_cast<std::ptrdiff_t>(rowBytes);
  }
  // Must outlive Expand, since the view only points to it.
  std::uint8_t table[256 * 4] = {};
  if (h.bits <= 8) {
    ReadColourTable(data, size, h, table);
    view.palette = table;
    view.paletteEntries = 256;
  }
  // The pixels may already be sized when the row buffer fails to allocate.
  if (!Expand(view, out)) {
    out.Clear();
    return false;
  }
  return true;
}

}  // namespace korv
