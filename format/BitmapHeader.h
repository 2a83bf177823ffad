#pragma once
// BMP and DIB headers, shared by raw frame payloads, screenshots and the
// bitmap readers.
#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"

namespace korv {

inline constexpr std::size_t kBmpFileHeaderSize = 14;

// Row bytes of a DIB: ((width * bits + 31) >> 5) << 2.
inline std::int32_t DibRowBytes(std::int32_t width, std::int32_t bits) {
  return static_cast<std::int32_t>(((static_cast<std::int64_t>(width) * bits + 31) >> 5) << 2);
}

// 40-byte BITMAPINFOHEADER: 40, width, height, 1 plane, bit count, BI_RGB, zeros.
Bytes MakeBitmapInfoHeader(std::uint16_t bitCount, std::int32_t width, std::int32_t height);

// Pixel offset written in a raw payload's file header as if the colour table
// were present: 1078 at 8 bits, 118 at 4, 62 at 1, 54 otherwise.
std::uint32_t RawPixelOffset(int bitDepth);

// 14-byte file header of a raw region: "BM", size field = imageSize (pixel
// bytes, not the file), 0, 0, RawPixelOffset(bitDepth).
Bytes MakeRawFileHeader(std::uint32_t imageSize, int bitDepth);

// "BM", file size, two reserved zeros, pixel offset = 14 + info size; then the
// info block and the pixels, in this order.
Bytes AssembleBmpFile(const std::uint8_t* info, std::size_t infoSize, const Bytes& pixels);

}  // namespace korv
