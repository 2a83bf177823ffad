/*
 * Rewrites the resolution stated in an encoded picture and leaves its pixel data alone. The
 * signature at the start of the payload picks the PNG, JPEG or bitmap path, and a payload that
 * matches none is returned as a plain copy. PNG and bitmap store pixels per metre, so dpi is
 * converted for them, while JFIF takes dpi directly.
 */
#include "testing/PictureDensity.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace korv::test {
namespace {

std::uint32_t LoadU32Be(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
void PutU32Be(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// An inch is 0.0254 m, so 96 dpi gives 3779.5 and rounds to 3780.
std::uint32_t PixelsPerMetre(int dpi) { return static_cast<std::uint32_t>(std::lround(dpi / 0.0254)); }

// Every chunk but pHYs, with a new pHYs after IHDR.
Bytes PngWithDensity(const Bytes& png, int dpi) {
  Bytes out(png.begin(), png.begin() + 8);
  std::size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const std::size_t length = LoadU32Be(&png[pos]);
    // The loop condition guarantees 12 bytes here, so the subtraction cannot wrap; a chunk that
    // claims more than is left ends the walk.
    if (length > png.size() - pos - 12) break;
    const bool phys = std::equal(png.begin() + pos + 4, png.begin() + pos + 8, "pHYs");
    if (!phys) out.insert(out.end(), png.begin() + pos, png.begin() + pos + 12 + length);
    if (std::equal(png.begin() + pos + 4, png.begin() + pos + 8, "IHDR")) {
      // The CRC covers type and data but not the length, so both are gathered here first; the
      // length of 9 counts the data alone.
      Bytes chunk{'p', 'H', 'Y', 's'};
      PutU32Be(chunk, PixelsPerMetre(dpi));
      PutU32Be(chunk, PixelsPerMetre(dpi));
      chunk.push_back(1);  // unit: metre
      PutU32Be(out, 9);
      out.insert(out.end(), chunk.begin(), chunk.end());
      PutU32Be(out, static_cast<std::uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size()))));
    }
    pos += 12 + length;
  }
  // Whatever the walk did not consume, such as a truncated chunk, is kept as it was.
  out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(pos), png.end());
  return out;
}

// The JFIF segment's units and densities, or a JFIF segment after SOI.
Bytes JpegWithDensity(const Bytes& jpeg, int dpi) {
  Bytes out = jpeg;
  const std::uint8_t density[5] = {1, static_cast<std::uint8_t>(dpi >> 8), static_cast<std::uint8_t>(dpi),
                                   static_cast<std::uint8_t>(dpi >> 8), static_cast<std::uint8_t>(dpi)};
  // Five bytes are compared, so the zero that ends the identifier must match too.
  if (out.size() >= 18 && out[2] == 0xFF && out[3] == 0xE0 && std::equal(out.begin() + 6, out.begin() + 11, "JFIF")) {
    std::copy(density, density + 5, out.begin() + 13);
    return out;
  }
  // The length 16 counts itself and all that follows, but not the marker: 2 + 5 + 2 + 1 + 4 + 2.
  const std::uint8_t app0[] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1};
  Bytes segment(app0, app0 + sizeof app0);
  segment.insert(segment.end(), density, density + 5);
  segment.insert(segment.end(), {0, 0});  // no thumbnail
  out.insert(out.begin() + 2, segment.begin(), segment.end());
  return out;
}

}  // namespace

Bytes WithDensity(const Bytes& payload, int dpi) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (payload.size() >= 8 && std::equal(kPng, kPng + 8, payload.begin())) return PngWithDensity(payload, dpi);
  if (payload.size() >= 4 && payload[0] == 0xFF && payload[1] == 0xD8) return JpegWithDensity(payload, dpi);
  Bytes out = payload;
  if (out.size() >= 54 && out[0] == 'B' && out[1] == 'M') {
    // Offsets 38 and 42 are the horizontal and vertical pixels per metre, behind the 14-byte file
    // header.
    StoreU32(out.data() + 38, PixelsPerMetre(dpi));
    StoreU32(out.data() + 42, PixelsPerMetre(dpi));
  }
  return out;
}

}  // namespace korv::test
