#include "codec/PngCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <libdeflate.h>

#include "codec/PaletteIndex.h"
#include "codec/PixelView.h"

// The PNGs are written here rather than by libpng: the rows need no
// transformation libpng would copy them for, and libdeflate compresses them
// in one call, faster than zlib at the same size.

namespace korv {
namespace {

// Small pictures (typed text, a cursor, a moving window) take little time
// at any level, and they make up most of a recording's regions: there the
// size matters more.
constexpr std::int64_t kSmallPicturePixels = 256 * 1024;
// Typed text, a caret or a cursor repeats; larger pictures (lines of
// scrolling text, windows) rarely do, and there the pass over every pixel
// that sorting takes is left out.
constexpr std::int64_t kSortedPalettePixels = 16 * 1024;
// A palette picture is a third of the bytes of its RGB form, so a slower
// level costs less than a fast one does on RGB, and it finds the repeats of
// text. On recorded screen text libdeflate's level 4 is within 2 % of zlib's
// level 5 in size at 70 % of its time; on lines of text (the regions of
// scrolling text) its level 5 is 3 % larger than its 6 at 85 % of the time,
// and as small as zlib's 5.
constexpr int kPaletteLevel = 4;
constexpr int kSmallPaletteLevel = 5;
// Pictures of more than 256 colours: on recorded colourful text level 1 is
// 7 % larger than zlib's level 6 (the previous writer's) at a quarter of the
// time, level 2 5 % larger at a third, level 6 as small at half. Unfiltered:
// Sub and Up rows make anti-aliased text on flat ground 25 to 35 % larger
// and slower to compress, and choosing per row costs more than it saves
// (bench/Codec_bench.cpp --regions).
constexpr int kRgbLevel = 1;

constexpr std::uint8_t kFilterNone = 0;

// What one encoding keeps for the next: its rows and compressors.
// Allocating and first touching them costs more than a small picture's
// encoding (a compressor alone is several hundred kilobytes), and megabytes
// allocated and freed per region cost page faults that every thread of the
// process sees. Pooled rather than thread_local: under MinGW a thread's
// thread_local objects can be freed before their destructors run.
struct Scratch {
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> packed;  // the compressed rows
  Table555 table;
  libdeflate_compressor* compressors[13] = {};

  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    for (libdeflate_compressor* c : compressors) libdeflate_free_compressor(c);
  }
  libdeflate_compressor* Compressor(int level) {
    libdeflate_compressor*& c = compressors[level];
    if (!c) c = libdeflate_alloc_compressor(level);
    return c;
  }
};

// At most as many as encodings ever ran at once.
class ScratchPool {
 public:
  std::unique_ptr<Scratch> Take() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!free_.empty()) {
        std::unique_ptr<Scratch> s = std::move(free_.back());
        free_.pop_back();
        return s;
      }
    }
    return std::make_unique<Scratch>();
  }
  void Give(std::unique_ptr<Scratch> s) {
    // A picture larger than a screen keeps no rows for the next one.
    if (s->rows.capacity() > kKeptRowBytes) std::vector<std::uint8_t>().swap(s->rows);
    if (s->packed.capacity() > kKeptRowBytes) std::vector<std::uint8_t>().swap(s->packed);
    std::lock_guard<std::mutex> hold(lock_);
    try {
      free_.push_back(std::move(s));
    } catch (const std::bad_alloc&) {
      // Then this one is freed instead.
    }
  }

 private:
  static constexpr std::size_t kKeptRowBytes = std::size_t{8} << 20;
  std::mutex lock_;
  std::vector<std::unique_ptr<Scratch>> free_;
};

ScratchPool& Pool() {
  static ScratchPool pool;
  return pool;
}

struct ScratchLease {
  std::unique_ptr<Scratch> scratch = Pool().Take();
  ~ScratchLease() { Pool().Give(std::move(scratch)); }
};

bool Small(const PixelView& v) { return static_cast<std::int64_t>(v.width) * v.height <= kSmallPicturePixels; }

// Grown only: a resize to a larger size would first clear the bytes.
bool Reserve(std::vector<std::uint8_t>& buffer, std::size_t bytes) {
  try {
    if (buffer.size() < bytes) buffer.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Length, type and CRC around the `length` bytes of data at `at` + 8.
void SealChunk(Bytes& out, std::size_t at, const char* type, std::uint32_t length) {
  PutU32(out.data() + at, length);
  std::memcpy(out.data() + at + 4, type, 4);
  PutU32(out.data() + at + 8 + length, libdeflate_crc32(0, out.data() + at + 4, std::size_t{length} + 4));
}

struct PngHeader {
  std::int32_t width, height;
  int bitDepth;
  int colourType;  // 2 RGB, 3 palette
  const PaletteColour* palette;
  int paletteSize;
};

// A complete PNG of the filtered rows (each led by its filter byte).
bool WritePng(const PngHeader& h, const std::uint8_t* rows, std::size_t rowsSize, libdeflate_compressor* compressor,
              std::vector<std::uint8_t>& packed, Bytes& out) {
  if (!compressor) return false;
  // Compressed aside, so that `out` is written once and never cleared first.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, rowsSize);
  if (!Reserve(packed, bound)) return false;
  const std::size_t idat = libdeflate_zlib_compress(compressor, rows, rowsSize, packed.data(), bound);
  if (idat == 0 || idat > 0x7FFFFFFFu) return false;
  const std::size_t plte = 3 * static_cast<std::size_t>(h.paletteSize);
  const std::size_t idatAt = 8 + 25 + (plte ? 12 + plte : 0);
  const std::size_t iendAt = idatAt + 12 + idat;
  out.resize(iendAt + 12);

  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::memcpy(out.data(), kSignature, 8);
  std::uint8_t* ihdr = out.data() + 16;
  PutU32(ihdr, static_cast<std::uint32_t>(h.width));
  PutU32(ihdr + 4, static_cast<std::uint32_t>(h.height));
  ihdr[8] = static_cast<std::uint8_t>(h.bitDepth);
  ihdr[9] = static_cast<std::uint8_t>(h.colourType);
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, no interlace
  SealChunk(out, 8, "IHDR", 13);
  if (plte) {
    for (int i = 0; i < h.paletteSize; ++i) {
      std::uint8_t* q = out.data() + 33 + 8 + 3 * i;
      q[0] = h.palette[i].red;
      q[1] = h.palette[i].green;
      q[2] = h.palette[i].blue;
    }
    SealChunk(out, 33, "PLTE", static_cast<std::uint32_t>(plte));
  }
  std::memcpy(out.data() + idatAt + 8, packed.data(), idat);
  SealChunk(out, idatAt, "IDAT", static_cast<std::uint32_t>(idat));
  SealChunk(out, iendAt, "IEND", 0);
  return true;
}

bool WriteIndexedPng(const PixelView& v, IndexedPicture& p, Scratch& scratch, Bytes& out) {
  const int bits = IndexBits(p.count);
  const std::size_t raw = PackRows(p.rows.data(), v.width, v.height, bits);
  const PngHeader h{v.width, v.height, bits, 3, p.colours, p.count};
  libdeflate_compressor* compressor = scratch.Compressor(Small(v) ? kSmallPaletteLevel : kPaletteLevel);
  return WritePng(h, p.rows.data(), raw, compressor, scratch.packed, out);
}

// A picture at 1, 4 or 8 bits keeps its indices and palette; the bits of a
// row's last byte past its last pixel are cleared.
bool WritePalettePng(const PixelView& v, Scratch& scratch, Bytes& out) {
  const std::size_t rowBytes = v.PixelBytes();
  const std::size_t raw = (rowBytes + 1) * static_cast<std::size_t>(v.height);
  if (!Reserve(scratch.rows, raw)) return false;
  const unsigned tailBits = static_cast<unsigned>(v.width) * v.bitsPerPixel % 8;
  const std::uint8_t tailMask = static_cast<std::uint8_t>(tailBits ? 0xFF00u >> tailBits : 0xFFu);
  std::uint8_t* dst = scratch.rows.data();
  for (std::int32_t y = 0; y < v.height; ++y) {
    *dst++ = kFilterNone;
    std::memcpy(dst, v.Row(y), rowBytes);
    dst[rowBytes - 1] &= tailMask;
    dst += rowBytes;
  }
  PaletteColour palette[256] = {};
  const int size = 1 << v.bitsPerPixel;
  for (int i = 0; i < size && i < v.paletteEntries; ++i) {
    const std::uint8_t* q = v.palette + 4 * i;
    palette[i] = PaletteColour{q[2], q[1], q[0]};
  }
  const PngHeader h{v.width, v.height, v.bitsPerPixel, 3, palette, size};
  libdeflate_compressor* compressor = scratch.Compressor(Small(v) ? kSmallPaletteLevel : kPaletteLevel);
  return WritePng(h, scratch.rows.data(), raw, compressor, scratch.packed, out);
}

std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// Every 5-5-5 colour as a little-endian red, green, blue word: one lookup a
// pixel, in a table that the few colours of screen content keep in cache.
struct Widened555 {
  std::uint32_t rgb[32768];
  Widened555() {
    for (unsigned p = 0; p < 32768; ++p)
      rgb[p] = Widen5(p >> 10) | (static_cast<std::uint32_t>(Widen5((p >> 5) & 31)) << 8) |
               (static_cast<std::uint32_t>(Widen5(p & 31)) << 16);
  }
};

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Row y as red, green, blue, as ExpandRowToRgb writes it, a pixel at a time
// as one 4-byte store: the byte after the row is overwritten.
void RgbRow(const PixelView& v, std::int32_t y, std::uint8_t* dst) {
  const std::uint8_t* src = v.Row(y);
  const std::int32_t n = v.width;
  if (v.bitsPerPixel == 16) {
    static const Widened555 w;
    for (std::int32_t x = 0; x < n; ++x, src += 2, dst += 3) {
      const unsigned p = src[0] | (src[1] << 8);
      PutLe32(dst, w.rgb[p & 0x7FFF]);
    }
  } else if (v.bitsPerPixel == 32) {
    for (std::int32_t x = 0; x < n; ++x, src += 4, dst += 3)
      PutLe32(dst, src[2] | (src[1] << 8) | (static_cast<std::uint32_t>(src[0]) << 16));
  } else {
    for (std::int32_t x = 0; x < n; ++x, src += 3, dst += 3)
      PutLe32(dst, src[2] | (src[1] << 8) | (static_cast<std::uint32_t>(src[0]) << 16));
  }
}

bool WriteRgbPng(const PixelView& v, Scratch& scratch, Bytes& out) {
  const std::size_t rowBytes = static_cast<std::size_t>(v.width) * 3;
  const std::size_t raw = (rowBytes + 1) * static_cast<std::size_t>(v.height);
  if (!Reserve(scratch.rows, raw + 1)) return false;  // RgbRow's byte after the last row
  std::uint8_t* dst = scratch.rows.data();
  // Each row's filter byte before its pixels, so that RgbRow's extra byte
  // lands where the next row's filter byte is still to be written.
  for (std::int32_t y = 0; y < v.height; ++y, dst += rowBytes) {
    *dst++ = kFilterNone;
    RgbRow(v, y, dst);
  }
  const PngHeader h{v.width, v.height, 8, 2, nullptr, 0};
  return WritePng(h, scratch.rows.data(), raw, scratch.Compressor(kRgbLevel), scratch.packed, out);
}

// `reduce`: a picture of at most 256 colours as a palette PNG.
bool EncodePngTo(const PixelView& view, bool reduce, Bytes& out) {
  ScratchLease lease;
  Scratch& scratch = *lease.scratch;
  if (view.bitsPerPixel <= 8) return WritePalettePng(view, scratch, out);
  if (reduce) {
    IndexedPicture indexed{{}, 0, scratch.rows};
    if (IndexColours(view, scratch.table, indexed)) {
      if (static_cast<std::int64_t>(view.width) * view.height <= kSortedPalettePixels)
        SortPalette(indexed, view.width, view.height);
      return WriteIndexedPng(view, indexed, scratch, out);
    }
  }
  return WriteRgbPng(view, scratch, out);
}

bool EncodePngAs(const PixelView& view, bool reduce, Bytes& out) {
  out.clear();
  bool ok = false;
  try {
    ok = view.Valid() && EncodePngTo(view, reduce, out);
  } catch (const std::bad_alloc&) {
  }
  if (!ok) out.clear();
  return ok;
}

}  // namespace

bool EncodePng(const PixelView& view, Bytes& out) { return EncodePngAs(view, true, out); }

bool EncodeRgbPng(const PixelView& view, Bytes& out) { return EncodePngAs(view, false, out); }

}  // namespace korv
