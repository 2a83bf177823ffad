/*
 * Decodes a BMP held in memory into a top-down BGR Picture. The header is read and checked first,
 * then the colour table, and then the pixel data is measured against the buffer, so the row loop
 * needs no bounds checks of its own. `out` is assigned only after all checks, so a refused file
 * leaves it as it was.
 */
#include "tools/korvtool/BmpDecoder.h"

#include <cstdlib>

namespace korv::tool {

bool DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& out) {
  // 26 is the 14-byte file header plus the 12-byte core header, the smallest accepted. The longer
  // header needs 14 + 40 = 54.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t pixelOffset = LoadU32(data, size, 10);
  const std::uint32_t headerSize = LoadU32(data, size, 14);
  std::int64_t width = 0, height = 0;
  std::uint32_t bits = 0, compression = 0, colorsUsed = 0, entryBytes = 4;
  if (headerSize == 12) {  // BITMAPCOREHEADER
    width = LoadU16(data, size, 18);
    height = static_cast<std::int16_t>(LoadU16(data, size, 20));
    bits = LoadU16(data, size, 24);
    // Core header colour entries are plain blue, green, red, without the fourth reserved byte.
    entryBytes = 3;
  } else if (headerSize >= 40) {
    if (size < 54) return false;
    width = LoadI32(data, size, 18);
    height = LoadI32(data, size, 22);
    bits = LoadU16(data, size, 28);
    compression = LoadU32(data, size, 30);
    colorsUsed = LoadU32(data, size, 46);
  } else {
    return false;
  }
  if (compression != 0) return false;
  const bool topDown = height < 0;
  // Held in 64 bits, so even the lowest 32-bit height can be negated.
  if (topDown) height = -height;
  if (!PictureSizeAllowed(width, height)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

  // Colour table right after the header; missing entries read as black.
  std::uint8_t table[256][3] = {};
  if (bits <= 8) {
    // Zero means a full table: 4 bits give 16 entries. The cap keeps the index within `table`.
    std::uint64_t entries = colorsUsed == 0 ? (1u << bits) : colorsUsed;
    if (entries > 256) entries = 256;
    const std::uint64_t tableStart = 14ull + headerSize;
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::uint64_t at = tableStart + i * entryBytes;
      if (at + 3 > size) break;
      table[i][0] = data[at];
      table[i][1] = data[at + 1];
      table[i][2] = data[at + 2];
    }
  }

  // Rows are padded to a multiple of four bytes. Width 5 at 24 bits: (120 + 31) >> 5 = 4 words, so
  // 16 bytes.
  const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bits + 31) >> 5) << 2;
  const std::uint64_t need = static_cast<std::uint64_t>(pixelOffset) + rowBytes * static_cast<std::uint64_t>(height);
  if (pixelOffset < 14 + headerSize || need > size) return false;

  out = Picture(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  // Without an alpha plane DrawPicture copies the pixels unblended.
  out.alpha.clear();
  for (std::int64_t r = 0; r < height; ++r) {
    const std::int64_t fileRow = topDown ? r : height - 1 - r;
    const std::uint8_t* src = data + pixelOffset + rowBytes * static_cast<std::uint64_t>(fileRow);
    std::uint8_t* dst = out.Row(static_cast<std::int32_t>(r));
    for (std::int64_t x = 0; x < width; ++x, dst += 3) {
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits;
          const std::uint8_t byte = src[bit >> 3];
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8, so it
          // is byte 1 with shift 4, and x = 3 is the same byte with shift 0.
          const unsigned shift = 8 - bits - static_cast<unsigned>(bit & 7);
          const unsigned index = (byte >> shift) & ((1u << bits) - 1);
          dst[0] = table[index][0];
          dst[1] = table[index][1];
          dst[2] = table[index][2];
          break;
        }
        case 16: {  // 5-5-5, widened the way GDI+ does: (v << 3) | (v >> 2)
          const unsigned v = src[x * 2] | (src[x * 2 + 1] << 8);
          const unsigned b = v & 31, g = (v >> 5) & 31, rr = (v >> 10) & 31;
          // Repeating the top bits at the bottom spreads 0 to 31 over the full range: 31 gives 248
          // | 7 = 255, and 16 gives 128 | 4 = 132.
          dst[0] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
          dst[1] = static_cast<std::uint8_t>((g << 3) | (g >> 2));
          dst[2] = static_cast<std::uint8_t>((rr << 3) | (rr >> 2));
          break;
        }
        case 24:
          dst[0] = src[x * 3];
          dst[1] = src[x * 3 + 1];
          dst[2] = src[x * 3 + 2];
          break;
        case 32:  // the fourth byte is not alpha in a BI_RGB bitmap
          dst[0] = src[x * 4];
          dst[1] = src[x * 4 + 1];
          dst[2] = src[x * 4 + 2];
          break;
      }
    }
  }
  return true;
}

}  // namespace korv::tool
