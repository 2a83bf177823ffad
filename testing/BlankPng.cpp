/*
 * Builds a PNG by hand: signature, then header, image data and end chunks, each framed by one
 * helper. The pixels go row by row through the block compressor, whose output is gathered in
 * memory, so the uncompressed picture is never held whole.
 */
#include "testing/BlankPng.h"

#include "format/CompressedBlock.h"

namespace korv::test {
namespace {

// The big-endian length is written before `at` is taken, because a PNG checksum covers the type
// and data but not the length.
void PngChunk(Bytes& png, const char* type, const Bytes& data) {
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int i = 3; i >= 0; --i) png.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  const std::size_t at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const std::uint32_t crc = Crc32(png.data() + at, png.size() - at);
  for (int i = 3; i >= 0; --i) png.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

}  // namespace

Bytes BlankPng(std::uint32_t side) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr(13, 0);
  // Width and height get the same big-endian bytes: side 300 gives 00 00 01 2C twice.
  for (int i = 0; i < 4; ++i) ihdr[i] = ihdr[4 + i] = static_cast<std::uint8_t>(side >> (8 * (3 - i)));
  ihdr[8] = 8;  // 8-bit grey
  PngChunk(png, "IHDR", ihdr);
  Bytes block;
  const Bytes row(side + 1, 0);  // filter byte and the row
  BlockCompressor deflate(static_cast<std::uint32_t>(row.size() * side), [&](const std::uint8_t* p, std::size_t n) {
    block.insert(block.end(), p, p + n);
    return true;
  });
  for (std::uint32_t y = 0; y < side; ++y) deflate.Feed(row.data(), row.size());
  deflate.Finish();
  PngChunk(png, "IDAT", Bytes(block.begin() + 8, block.end()));  // the zlib stream behind the block header
  PngChunk(png, "IEND", {});
  return png;
}

}  // namespace korv::test
