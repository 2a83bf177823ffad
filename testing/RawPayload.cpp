/*
 * Turns pictures given as functions into raw payloads and bitmap files, and reads colours back for
 * comparison. Both builders write their headers first and share one row packer, which stores the
 * bottom row first; the pixel reader undoes that flip.
 */
#include "testing/RawPayload.h"

#include "format/BitmapHeader.h"
#include "format/FrameRecordReader.h"
#include "format/Palettes.h"

namespace korv::test {
namespace {

void PutRows(Bytes& out, int bits, int width, int height, const ValueAt& value) {
  const int rowBytes = DibRowBytes(width, bits);
  for (int row = height - 1; row >= 0; --row) {
    // Starting from zeros leaves the row padding zero and lets the packed depths OR their pixels
    // in.
    Bytes line(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = value(x, row);
      if (bits >= 16) {
        for (int b = 0; b < bits / 8; ++b) line[x * (bits / 8) + b] = static_cast<std::uint8_t>(v >> (8 * b));
      } else {
        const int bit = x * bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0,
        // both in byte 0.
        const int shift = 8 - bits - (bit % 8);
        line[bit / 8] |= static_cast<std::uint8_t>((v & ((1u << bits) - 1)) << shift);
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
}

}  // namespace

Bytes RawPayload(int bits, int width, int height, const ValueAt& value) {
  const std::uint32_t image = static_cast<std::uint32_t>(DibRowBytes(width, bits) * height);
  Bytes out = MakeRawFileHeader(image, bits);
  const Bytes info = MakeBitmapInfoHeader(static_cast<std::uint16_t>(bits), width, height);
  out.insert(out.end(), info.begin(), info.end());
  PutRows(out, bits, width, height, value);
  return out;
}

Bytes RawBitmapFile(int bits, int width, int height, const ValueAt& value) {
  const Bytes raw = RawPayload(bits, width, height, value);
  return CompletePayload(raw.data(), raw.size());
}

std::uint32_t FixedPaletteColour(int bits, std::uint32_t index) {
  // Entries are four bytes, blue first, hence the reversed order below; the result is dereferenced
  // unchecked, so the depth must have a table.
  const std::uint8_t* q = PaletteForDepth(bits)->data() + 4 * index;
  return static_cast<std::uint32_t>(q[2] << 16 | q[1] << 8 | q[0]);
}

Bytes BmpFile(int width, int height, const ColourAt& colour) {
  const std::uint32_t image = static_cast<std::uint32_t>(DibRowBytes(width, 24) * height);
  Bytes out{'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header. A 2 by 1 picture has 6 colour
  // bytes padded to 8, so its size field says 62.
  PutU32(out, image + 54);
  PutU32(out, 0);
  PutU32(out, 54);
  const Bytes info = MakeBitmapInfoHeader(24, width, height);
  out.insert(out.end(), info.begin(), info.end());
  PutRows(out, 24, width, height, colour);
  return out;
}

std::uint32_t FramePixel(const std::uint8_t* bits, int width, int height, int x, int y) {
  const std::uint8_t* p = bits + static_cast<std::size_t>(height - 1 - y) * DibRowBytes(width, 24) + x * 3;
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

}  // namespace korv::test
