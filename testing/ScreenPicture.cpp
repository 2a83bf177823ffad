/*
 * Converts a top-down 0x00RRGGBB picture to a 24-bit BMP file and back. Both directions flip the
 * rows, because the file holds the bottom row first, and both take the padded row length from
 * DibRowBytes.
 */
#include "testing/ScreenPicture.h"

#include <algorithm>

#include "base/Bytes.h"
#include "format/BitmapHeader.h"
#include "testing/FileBytes.h"

namespace korv::test {

bool WriteBmp(const std::filesystem::path& path, const ScreenPicture& p) {
  const std::size_t row = static_cast<std::size_t>(DibRowBytes(p.width, 24));
  // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies the
  // row padding and the reserved fields.
  Bytes b(54 + row * p.height, 0);
  b[0] = 'B';
  b[1] = 'M';
  StoreU32(&b[2], static_cast<std::uint32_t>(b.size()));
  StoreU32(&b[10], 54);
  const Bytes info = MakeBitmapInfoHeader(24, p.width, p.height);
  std::copy(info.begin(), info.end(), b.begin() + 14);
  for (int y = 0; y < p.height; ++y) {
    std::uint8_t* d = b.data() + 54 + static_cast<std::size_t>(p.height - 1 - y) * row;
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t v = p.At(x, y);
      d[3 * x] = v & 0xFF;
      d[3 * x + 1] = (v >> 8) & 0xFF;
      d[3 * x + 2] = (v >> 16) & 0xFF;
    }
  }
  return WriteFileBytes(path, b);
}

bool ReadBmp(const std::filesystem::path& path, ScreenPicture& out) {
  const Bytes b = ReadFileBytes(path);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const std::uint32_t offset = LoadU32(b.data(), b.size(), 10);
  const int w = LoadI32(b.data(), b.size(), 18), h = LoadI32(b.data(), b.size(), 22);
  // A negative height marks a top-down file, which is refused here. `out` stays untouched until
  // these checks have passed.
  if (b[28] != 24 || w <= 0 || h <= 0) return false;
  const std::size_t row = static_cast<std::size_t>(DibRowBytes(w, 24));
  if (offset + row * h > b.size()) return false;
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // With h = 3, picture row 0 comes from file row 2.
    const std::uint8_t* p = b.data() + offset + static_cast<std::size_t>(h - 1 - y) * row;
    for (int x = 0; x < w; ++x)
      out.pixels[static_cast<std::size_t>(y) * w + x] = p[3 * x] | p[3 * x + 1] << 8 | p[3 * x + 2] << 16;
  }
  return true;
}

}  // namespace korv::test
