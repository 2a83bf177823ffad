/*
 * Builds a PNG file in memory from a picture's colour bytes. Each row is turned to RGB, filtered
 * against the row above and fed to one deflate stream. The compressed bytes are gathered in full
 * before the IDAT chunk is written, because a chunk begins with its length. An empty picture or a
 * zlib failure gives an empty result.
 */
#include "tools/korvtool/PngWriter.h"

#include <zlib.h>

#include <cstdlib>

namespace korv::tool {
namespace {

void PutU32BE(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutChunk(Bytes& out, const char type[4], const std::uint8_t* data, std::size_t size) {
  PutU32BE(out, static_cast<std::uint32_t>(size));
  // The length field counts the data alone, but the CRC covers the type as well, so the start is
  // taken after the length and 4 is added below.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(size + 4));
  PutU32BE(out, static_cast<std::uint32_t>(crc));
}

// Picks the filter (None, Sub or Up) with the smallest sum of signed bytes,
// the usual heuristic; Paeth costs more than it gains on screen content.
void FilterRow(const std::uint8_t* row, const std::uint8_t* prev, std::size_t bytes, std::uint8_t* out) {
  unsigned long sumNone = 0, sumSub = 0, sumUp = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::uint8_t none = row[i];
    // Three bytes back is the same channel of the pixel to the left. The difference wraps modulo
    // 256: 2 - 5 is stored as 253, which counts as 3 in the sum.
    const std::uint8_t sub = static_cast<std::uint8_t>(row[i] - (i >= 3 ? row[i - 3] : 0));
    const std::uint8_t up = static_cast<std::uint8_t>(row[i] - (prev ? prev[i] : 0));
    sumNone += none < 128 ? none : 256 - none;
    sumSub += sub < 128 ? sub : 256 - sub;
    sumUp += up < 128 ? up : 256 - up;
  }
  std::uint8_t kind = 0;
  // Ties go to None first, then to Sub. On the first row Up equals None, so it cannot win, and
  // prev is not read below.
  if (sumSub < sumNone && sumSub <= sumUp) kind = 1;
  else if (sumUp < sumNone && prev) kind = 2;
  out[0] = kind;
  for (std::size_t i = 0; i < bytes; ++i) {
    std::uint8_t v = row[i];
    if (kind == 1) v = static_cast<std::uint8_t>(v - (i >= 3 ? row[i - 3] : 0));
    if (kind == 2) v = static_cast<std::uint8_t>(v - prev[i]);
    out[i + 1] = v;
  }
}

}  // namespace

Bytes EncodePng(const Picture& picture, int level) {
  if (picture.Empty()) return {};
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  Bytes ihdr;
  PutU32BE(ihdr, static_cast<std::uint32_t>(picture.width));
  PutU32BE(ihdr, static_cast<std::uint32_t>(picture.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, adaptive filters, no interlace
  PutChunk(out, "IHDR", ihdr.data(), ihdr.size());

  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) return {};
  Bytes rgb(rowBytes), prevRgb(rowBytes), filtered(rowBytes + 1);
  Bytes idat(deflateBound(&zs, static_cast<uLong>((rowBytes + 1) * picture.height)) + 64);
  zs.next_out = idat.data();
  zs.avail_out = static_cast<uInt>(idat.size());
  bool ok = true;
  for (std::int32_t y = 0; y < picture.height && ok; ++y) {
    const std::uint8_t* src = picture.Row(y);
    for (std::size_t i = 0; i < rowBytes; i += 3) {  // BGR -> RGB
      rgb[i] = src[i + 2];
      rgb[i + 1] = src[i + 1];
      rgb[i + 2] = src[i];
    }
    FilterRow(rgb.data(), y ? prevRgb.data() : nullptr, rowBytes, filtered.data());
    // The next row is filtered against this one's unfiltered bytes; the older buffer is free to be
    // overwritten.
    rgb.swap(prevRgb);
    zs.next_in = filtered.data();
    zs.avail_in = static_cast<uInt>(filtered.size());
    const int flush = y + 1 == picture.height ? Z_FINISH : Z_NO_FLUSH;
    // Once the last row asks for Z_FINISH, deflate has to be called until it reports the stream's
    // end, even when no input is left.
    while (zs.avail_in > 0 || flush == Z_FINISH) {
      if (zs.avail_out == 0) {
        const std::size_t used = idat.size();
        idat.resize(used * 2);
        // The resize may move the buffer, so the output pointer is set again, just past the bytes
        // already written.
        zs.next_out = idat.data() + used;
        zs.avail_out = static_cast<uInt>(idat.size() - used);
      }
      const int rc = deflate(&zs, flush);
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) { ok = false; break; }
    }
  }
  const std::size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (!ok) return {};
  // The buffer is usually larger than the stream, so only the bytes zlib counted go into the
  // chunk.
  PutChunk(out, "IDAT", idat.data(), produced);
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace korv::tool
