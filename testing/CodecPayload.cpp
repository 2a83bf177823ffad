/*
 * Turns a picture given as a colour function into compressed image bytes. For the codec encoders
 * the picture is first laid out as 24-bit rows, which a PixelView describes. The translucent PNG
 * is put together chunk by chunk instead, because those rows carry no alpha.
 */
#include "testing/CodecPayload.h"

#include <vector>

#include "codec/JpegCodec.h"
#include "codec/PixelView.h"
#include "codec/PngCodec.h"
#include "format/CompressedBlock.h"

namespace korv::test {
namespace {

// Top-down 24-bit rows of the picture, and a view of them.
struct Rows {
  // The view points into this buffer, so a copied Rows would still refer to the original's pixels;
  // keep it as a local while encoding.
  std::vector<std::uint8_t> bgr;
  PixelView view;
  Rows(int w, int h, const ColourAt& colour) : bgr(static_cast<std::size_t>(w) * h * 3) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t c = colour(x, y);
        std::uint8_t* q = bgr.data() + (static_cast<std::size_t>(y) * w + x) * 3;
        // The lowest byte goes first: 0x112233 is stored as 33 22 11.
        q[0] = c & 0xFF, q[1] = c >> 8 & 0xFF, q[2] = c >> 16 & 0xFF;
      }
    view.width = w, view.height = h, view.bitsPerPixel = 24, view.top = bgr.data(), view.stride = w * 3;
  }
};

// Appends the highest byte first, as PNG wants its numbers: 258 becomes 00 00 01 02.
void PutBe32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// The length counts the data alone, while the checksum covers the type and the data. Empty data is
// valid and gives length 0, as for IEND.
void Chunk(Bytes& png, const char* type, const Bytes& data) {
  PutBe32(png, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBe32(png, Crc32(body.data(), body.size()));
}

}  // namespace

Bytes CodecPng(int width, int height, const ColourAt& colour) {
  const Rows rows(width, height, colour);
  Bytes out;
  EncodePng(rows.view, out);
  return out;
}

Bytes CodecJpeg(int width, int height, const ColourAt& colour, int quality) {
  const Rows rows(width, height, colour);
  Bytes out;
  EncodeJpeg(rows.view, quality, out);
  return out;
}

Bytes TranslucentPng(int width, int height, Rgb colour, std::uint8_t alpha) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  PutBe32(header, static_cast<std::uint32_t>(width));
  PutBe32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  Chunk(png, "IHDR", header);
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x)
      raw.insert(raw.end(), {static_cast<std::uint8_t>(colour.r), static_cast<std::uint8_t>(colour.g),
                             static_cast<std::uint8_t>(colour.b), alpha});
  }
  const Bytes block = Compress(raw);  // our 8-byte header, then the zlib stream
  // PNG expects a bare zlib stream in IDAT, so the header must be cut off.
  Chunk(png, "IDAT", Bytes(block.begin() + 8, block.end()));
  Chunk(png, "IEND", {});
  return png;
}

}  // namespace korv::test
