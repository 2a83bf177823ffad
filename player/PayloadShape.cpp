/*
 * Tells a picture's size and whether it is opaque from its header bytes alone. ReadPayloadShape
 * clears the result and picks a reader by the leading signature; each reader passes the dimensions
 * it finds through Positive, which bounds them before storing. The result counts only when true
 * comes back: a bitmap refused for its row extent has already stored its size.
 */
#include "player/PayloadShape.h"

#include <algorithm>
#include <cstring>

#include "base/Bytes.h"
#include "format/BitmapHeader.h"

namespace korv {
namespace {

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint32_t Be16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 8 | p[1]; }

// With both sides at most 1048576, the row sizes multiplied from them stay far inside 64 bits.
bool Positive(std::int64_t w, std::int64_t h, PayloadShape& shape) {
  if (w <= 0 || h <= 0 || w > 1 << 20 || h > 1 << 20) return false;
  shape.width = static_cast<std::int32_t>(w);
  shape.height = static_cast<std::int32_t>(h);
  return true;
}

// The rows must lie inside the bytes once the colour table is back, as the
// view requires before it decodes.
bool BitmapShape(const std::uint8_t* p, std::size_t size, PayloadShape& shape) {
  if (size < 54) return false;
  const std::int64_t w = LoadI32(p, size, 18);
  const std::int64_t h = LoadI32(p, size, 22);
  const int bits = LoadU16(p, size, 28);
  if (LoadU32(p, size, 14) < 40 || LoadU32(p, size, 30) != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Four bytes for each of 2^bits colours: 8 bits give 1024, and depths above 8 have no table.
  const std::uint64_t table = bits <= 8 ? 4u << bits : 0;
  const std::uint64_t offset = LoadU32(p, size, 10);
  // A negative height means rows stored top down. The 64-bit value lets even the lowest 32-bit
  // height be negated.
  const std::uint64_t rows = static_cast<std::uint64_t>(h < 0 ? -h : h);
  if (!Positive(w, static_cast<std::int64_t>(rows), shape)) return false;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(DibRowBytes(static_cast<std::int32_t>(w), bits));
  // The offset still counts the table that the stored bytes lack. With 8 bits and offset 1078, the
  // rows start at 1078 - 1024 = 54 here. The first test also keeps the unsigned subtraction from
  // wrapping.
  if (offset < 54 + table || offset - table + rowBytes * rows > size) return false;
  shape.opaque = true;
  return true;
}

// Opaque unless the colour type carries alpha or a tRNS chunk comes before the data.
bool PngShape(const std::uint8_t* p, std::size_t size, PayloadShape& shape) {
  // 33 bytes are the 8-byte signature and the whole IHDR chunk, so the fixed offsets below stay in
  // range.
  if (size < 33 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
  if (!Positive(Be32(p + 16), Be32(p + 20), shape)) return false;
  const std::uint8_t colourType = p[25];
  shape.opaque = false;
  if (colourType == 4 || colourType == 6) return true;
  for (std::size_t at = 8; at + 8 <= size;) {
    const std::uint64_t length = Be32(p + at);
    if (std::memcmp(p + at + 4, "tRNS", 4) == 0) return true;
    if (std::memcmp(p + at + 4, "IDAT", 4) == 0) {
      shape.opaque = true;
      return true;
    }
    // A chunk is its data plus 12 bytes of length, type and checksum: IHDR with 13 leads from 8 to
    // 33. Capping the step at size makes an oversized length end the loop.
    at += static_cast<std::size_t>(std::min<std::uint64_t>(length + 12, size));
  }
  // No image data was reached, so the picture counts as not opaque.
  return true;
}

bool JpegShape(const std::uint8_t* p, std::size_t size, PayloadShape& shape) {
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (p[at] != 0xFF) return false;
    const std::uint8_t marker = p[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone, with no length field to skip by.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
    const std::size_t length = Be16(p + at + 2);
    // C4, C8 and CC lie in the frame header range but carry no dimensions.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > size || length < 8) return false;
      if (!Positive(Be16(p + at + 7), Be16(p + at + 5), shape)) return false;
      shape.opaque = true;
      return true;
    }
    // The length includes its own two bytes but not the marker's, so even a zero length moves on.
    at += 2 + length;
  }
  return false;
}

}  // namespace

bool ReadPayloadShape(const std::uint8_t* payload, std::size_t size, PayloadShape& shape) {
  shape = PayloadShape{};
  if (!payload || size < 4) return false;
  if (payload[0] == 'B' && payload[1] == 'M') return BitmapShape(payload, size, shape);
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(payload, kPng, 8) == 0) return PngShape(payload, size, shape);
  if (payload[0] == 0xFF && payload[1] == 0xD8) return JpegShape(payload, size, shape);
  return false;
}

}  // namespace korv
