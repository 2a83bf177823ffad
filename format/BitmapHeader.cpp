/*
 * Fills the BMP and DIB header fields at fixed positions in byte buffers. MakeRawFileHeader takes
 * its pixel offset from the bit depth alone, while AssembleBmpFile works out offset and file size
 * from the blocks it is given.
 */
#include "format/BitmapHeader.h"

namespace korv {

Bytes MakeBitmapInfoHeader(std::uint16_t bitCount, std::int32_t width, std::int32_t height) {
  Bytes h(40, 0);
  StoreU32(&h[0], 40);
  StoreI32(&h[4], width);
  StoreI32(&h[8], height);
  StoreU16(&h[12], 1);
  StoreU16(&h[14], bitCount);
  // compression BI_RGB, image size, resolutions and colour counts stay 0.
  return h;
}

// 54 is the 14-byte file header plus the 40-byte info header. The rest is 4 bytes per colour: 4
// bits give 16 * 4 = 64.
std::uint32_t RawPixelOffset(int bitDepth) {
  switch (bitDepth) {
    case 8: return 54 + 1024;
    case 4: return 54 + 64;
    case 1: return 54 + 8;
    default: return 54;
  }
}

Bytes MakeRawFileHeader(std::uint32_t imageSize, int bitDepth) {
  Bytes h(14, 0);
  h[0] = 'B';
  h[1] = 'M';
  StoreU32(&h[2], imageSize);
  StoreU32(&h[10], RawPixelOffset(bitDepth));
  return h;
}

Bytes AssembleBmpFile(const std::uint8_t* info, std::size_t infoSize, const Bytes& pixels) {
  Bytes out;
  out.reserve(kBmpFileHeaderSize + infoSize + pixels.size());
  const std::uint32_t offset = static_cast<std::uint32_t>(kBmpFileHeaderSize + infoSize);
  out.push_back('B');
  out.push_back('M');
  PutU32(out, offset + static_cast<std::uint32_t>(pixels.size()));
  PutU16(out, 0);
  PutU16(out, 0);
  PutU32(out, offset);
  out.insert(out.end(), info, info + infoSize);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

}  // namespace korv
