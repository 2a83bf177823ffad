#include "codec/PngCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "codec/LibPngErrors.h"
#include "codec/PixelView.h"

// libpng reports errors by longjmp to the setjmp of the calling function.
// Every function below that calls setjmp constructs no object with a
// destructor after it, so that the jump skips none.

namespace korv {
namespace {

// Screen content: unfiltered rows at a fast level are both the quickest and,
// for flat colours and text, the smallest (bench/Codec_bench.cpp).
constexpr int kZlibLevel = 2;
// Small pictures (typed text, a cursor, a moving window) take little time
// at any level, and they make up most of a recording's regions: there the
// size matters more.
constexpr std::int64_t kSmallPicturePixels = 256 * 1024;
constexpr int kSmallPictureZlibLevel = 6;
// Typed text, a caret or a cursor repeats; larger pictures (lines of
// scrolling text, windows) rarely do, and there the pass over every pixel
// that sorting takes is left out.
constexpr std::int64_t kSortedPalettePixels = 16 * 1024;
// A palette picture is a third of the bytes of its RGB form, so a slower
// level costs less than level 2 does on RGB, and it finds the repeats of
// text. On recorded screen text libdeflate's level 4 is within 2 % of zlib's
// level 5 in size at 70 % of its time; on lines of text (the regions of
// scrolling text) its level 5 is 3 % larger than its 6 at 85 % of the time,
// and as small as zlib's 5.
constexpr int kPaletteDeflateLevel = 4;
constexpr int kSmallPaletteDeflateLevel = 5;
constexpr int kFilters = PNG_FILTER_NONE;

struct WriteTarget {
  Bytes* out;
};

void WriteToBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
  bool ok = true;
  try {
    target->out->insert(target->out->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngJumpOnError, PngSilentWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// A picture of at most 256 colours as a palette and one index per pixel,
// in the rows of an unfiltered 8-bit PNG: each starts with its filter byte.
struct IndexedPicture {
  png_color colours[256] = {};
  int count = 0;
  std::vector<std::uint8_t>& rows;  // (1 + width) × height, top row first; may hold more
};

// Screen content (text, window frames, flat fills) rarely has more than 256
// colours; as a palette PNG it is a third of the bytes to compress, which
// makes deflate both faster and, with its window covering three times the
// rows, smaller. Decoders give back the same RGB.
class ColourIndex {
 public:
  explicit ColourIndex(IndexedPicture& out) : out_(out) { std::fill(std::begin(keys_), std::end(keys_), kEmpty); }

  // False once a 257th colour turns up.
  bool Index(std::uint32_t key, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& index) {
    std::uint32_t slot = (key * 0x9E3779B1u) >> (32 - kSlotBits);
    while (keys_[slot] != key) {
      if (keys_[slot] == kEmpty) {
        if (out_.count == 256) return false;
        keys_[slot] = key;
        values_[slot] = static_cast<std::uint8_t>(out_.count);
        out_.colours[out_.count++] = png_color{red, green, blue};
        break;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
    index = values_[slot];
    return true;
  }

 private:
  static constexpr int kSlotBits = 10;
  static constexpr std::uint32_t kSlots = 1u << kSlotBits;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit colour
  IndexedPicture& out_;
  std::uint32_t keys_[kSlots];
  std::uint8_t values_[kSlots] = {};
};

// 5-5-5 colours straight into a table of all 32768; the entries of a
// picture carry its stamp, so the table is not cleared for each one.
struct Table555 {
  static constexpr std::uint32_t kStamps = 1u << 24;
  std::uint32_t stamp = 0;
  std::uint32_t entries[32768] = {};  // stamp << 8 | index
};

std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

class Index555 {
 public:
  Index555(IndexedPicture& out, Table555& table) : out_(out), table_(table) {
    if (++table_.stamp == Table555::kStamps) {
      std::fill(std::begin(table_.entries), std::end(table_.entries), 0u);
      table_.stamp = 1;
    }
  }

  // False once a 257th colour turns up.
  bool Index(std::uint32_t key, std::uint8_t& index) {
    const std::uint32_t entry = table_.entries[key];
    if ((entry >> 8) == table_.stamp) {
      index = static_cast<std::uint8_t>(entry);
      return true;
    }
    if (out_.count == 256) return false;
    table_.entries[key] = (table_.stamp << 8) | static_cast<std::uint32_t>(out_.count);
    out_.colours[out_.count] = png_color{Widen5(key >> 10), Widen5((key >> 5) & 31), Widen5(key & 31)};
    index = static_cast<std::uint8_t>(out_.count++);
    return true;
  }

 private:
  IndexedPicture& out_;
  Table555& table_;
};

// Whether the eight 16-bit pixels at `src` all have the colour that `pair`
// holds twice.
bool EightOf555(const std::uint8_t* src, std::uint32_t pair) {
  std::uint32_t w[4];
  std::memcpy(w, src, 16);
  constexpr std::uint32_t kColour = 0x7FFF7FFFu;  // the unused bits left out
  return (((w[0] & kColour) ^ pair) | ((w[1] & kColour) ^ pair) | ((w[2] & kColour) ^ pair) |
          ((w[3] & kColour) ^ pair)) == 0;
}

// The 5-5-5 rows: runs of one colour (the rule on a screen) eight pixels at a
// time; elsewhere each pixel straight through the table, without a branch on
// whether the colour changed, which antialiased text does at nearly every
// pixel.
bool IndexRows555(const PixelView& v, Index555& table, std::uint8_t* dst) {
  std::uint32_t run = 0xFFFFFFFFu;  // no pair of colours: the unused bits are set
  std::uint8_t runIndex = 0;
  for (std::int32_t y = 0; y < v.height; ++y) {
    const std::uint8_t* src = v.Row(y);
    *dst++ = 0;  // filter: none
    std::int32_t x = 0;
    while (x < v.width) {
      while (x + 8 <= v.width && EightOf555(src + 2 * x, run)) {
        std::memset(dst, runIndex, 8);
        dst += 8;
        x += 8;
      }
      if (x == v.width) break;  // the run colour stays that of the row's last pixels
      const std::int32_t end = std::min(v.width, x + 8);
      std::uint32_t key = 0;
      for (; x < end; ++x) {
        key = (src[2 * x] | (src[2 * x + 1] << 8)) & 0x7FFFu;
        if (!table.Index(key, *dst++)) return false;
      }
      run = key * 0x00010001u;
      runIndex = dst[-1];
    }
  }
  return true;
}

// A 24- or 32-bit pixel's colour as a key: 24 bits of blue, green, red (the
// unused byte left out).
template <int kStep>
std::uint32_t KeyAt(const std::uint8_t* src, bool lastOfRow) {
  std::uint32_t key;
  if (kStep == 4 || !lastOfRow) {
    // Four bytes at once; the fourth is the next pixel's or unused.
    std::memcpy(&key, src, 4);
    return key & 0xFFFFFFu;
  }
  return src[0] | (src[1] << 8) | (static_cast<std::uint32_t>(src[2]) << 16);
}

// Whether the four pixels at `src` all have colour `key`.
template <int kStep>
bool FourOf(const std::uint8_t* src, std::uint32_t key) {
  if (kStep == 4) {
    std::uint64_t two[2];
    std::memcpy(two, src, 16);
    const std::uint64_t want = key * 0x0000000100000001ull;
    return (two[0] & 0x00FFFFFF00FFFFFFull) == want && (two[1] & 0x00FFFFFF00FFFFFFull) == want;
  }
  // Twelve bytes of four 24-bit pixels.
  std::uint32_t w[3];
  std::memcpy(w, src, 12);
  return w[0] == (key | (key << 24)) && w[1] == ((key >> 8) | (key << 16)) && w[2] == ((key >> 16) | (key << 8));
}

// The 24- and 32-bit rows (kStep bytes a pixel).
template <int kStep>
bool IndexRows(const PixelView& v, ColourIndex& table, std::uint8_t* dst) {
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;  // no key; four white 24-bit pixels can look like it
  std::uint32_t last = kNone;
  std::uint8_t lastIndex = 0;
  for (std::int32_t y = 0; y < v.height; ++y) {
    const std::uint8_t* src = v.Row(y);
    *dst++ = 0;  // filter: none
    std::int32_t x = 0;
    while (x < v.width) {
      // Runs of one colour are the rule on a screen: four pixels at a time.
      while (x + 4 <= v.width && last != kNone && FourOf<kStep>(src, last)) {
        std::memset(dst, lastIndex, 4);
        dst += 4;
        src += 4 * kStep;
        x += 4;
      }
      if (x == v.width) break;
      const std::uint32_t key = KeyAt<kStep>(src, x + 1 == v.width);
      if (key != last) {
        const std::uint8_t b = static_cast<std::uint8_t>(key);
        const std::uint8_t g = static_cast<std::uint8_t>(key >> 8);
        const std::uint8_t r = static_cast<std::uint8_t>(key >> 16);
        if (!table.Index(key, r, g, b, lastIndex)) return false;
        last = key;
      }
      *dst++ = lastIndex;
      src += kStep;
      ++x;
    }
  }
  return true;
}

// False for more than 256 colours (or no memory for the indices).
bool IndexColours(const PixelView& v, Table555& table555, IndexedPicture& out) {
  try {
    // Grown only: a resize to a larger size would first clear the bytes.
    const std::size_t bytes = (static_cast<std::size_t>(v.width) + 1) * static_cast<std::size_t>(v.height);
    if (out.rows.size() < bytes) out.rows.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::uint8_t* dst = out.rows.data();
  if (v.bitsPerPixel == 16) {
    Index555 table(out, table555);
    return IndexRows555(v, table, dst);
  }
  ColourIndex table(out);
  return v.bitsPerPixel == 24 ? IndexRows<3>(v, table, dst) : IndexRows<4>(v, table, dst);
}

// The palette in colour order, so that the same colours give the same
// palette and the same pixels the same indices from one picture to the next:
// a recording's frame stream is compressed again as a whole, and there the
// small pictures of typed text then repeat each other's bytes.
void SortPalette(IndexedPicture& p, std::int32_t width, std::int32_t height) {
  auto value = [](const png_color& c) { return (c.red << 16) | (c.green << 8) | c.blue; };
  std::uint8_t order[256];
  for (int i = 0; i < p.count; ++i) order[i] = static_cast<std::uint8_t>(i);
  std::sort(order, order + p.count,
            [&](std::uint8_t a, std::uint8_t b) { return value(p.colours[a]) < value(p.colours[b]); });
  png_color sorted[256];
  std::uint8_t newIndex[256] = {};
  for (int i = 0; i < p.count; ++i) {
    sorted[i] = p.colours[order[i]];
    newIndex[order[i]] = static_cast<std::uint8_t>(i);
  }
  std::copy(sorted, sorted + p.count, p.colours);
  const std::size_t rowBytes = static_cast<std::size_t>(width) + 1;
  for (std::size_t at = 0; at < rowBytes * static_cast<std::size_t>(height); at += rowBytes)
    for (std::size_t x = 1; x < rowBytes; ++x) p.rows[at + x] = newIndex[p.rows[at + x]];
}

int IndexBits(int colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

// The rows of 8-bit indices repacked in place to `bits` per pixel, most
// significant bits first, as PNG rows hold them. Each packed byte lands at or
// before the first index it is made of. The bytes of the packed rows.
std::size_t PackRows(std::uint8_t* rows, std::int32_t width, std::int32_t height, int bits) {
  const std::size_t packedBytes = (static_cast<std::size_t>(width) * bits + 7) / 8 + 1;
  if (bits == 8) return packedBytes * static_cast<std::size_t>(height);
  const int perByte = 8 / bits;
  std::uint8_t* to = rows;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* indices = rows + static_cast<std::size_t>(y) * (static_cast<std::size_t>(width) + 1) + 1;
    *to++ = 0;  // filter: none
    for (std::int32_t x = 0; x < width; x += perByte) {
      unsigned byte = 0;
      for (int i = 0; i < perByte; ++i) byte = (byte << bits) | (x + i < width ? indices[x + i] : 0u);
      *to++ = static_cast<std::uint8_t>(byte);
    }
  }
  return packedBytes * static_cast<std::size_t>(height);
}

void SetCompression(PngWriter& w, const PixelView& v) {
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, kFilters);
  const bool small = static_cast<std::int64_t>(v.width) * v.height <= kSmallPicturePixels;
  png_set_compression_level(w.png, small ? kSmallPictureZlibLevel : kZlibLevel);
}

// What one encoding keeps for the next: its index rows, colour table and
// compressors. Allocating and first touching them costs more than a small
// picture's encoding (a compressor alone is several hundred kilobytes), and
// megabytes allocated and freed per region cost page faults that every
// thread of the process sees. Pooled rather than thread_local: under MinGW a
// thread's thread_local objects can be freed before their destructors run.
struct Scratch {
  std::vector<std::uint8_t> rows;
  Table555 table;
  libdeflate_compressor* small = nullptr;
  libdeflate_compressor* large = nullptr;

  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    libdeflate_free_compressor(small);
    libdeflate_free_compressor(large);
  }
  libdeflate_compressor* Compressor(bool forSmall) {
    libdeflate_compressor*& c = forSmall ? small : large;
    if (!c) c = libdeflate_alloc_compressor(forSmall ? kSmallPaletteDeflateLevel : kPaletteDeflateLevel);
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
  const uLong crc = crc32(crc32(0L, nullptr, 0), out.data() + at + 4, length + 4);
  PutU32(out.data() + at + 8 + length, static_cast<std::uint32_t>(crc));
}

// The palette PNG written here rather than by libpng: its rows need no
// transformation, and libdeflate compresses them faster than zlib would.
bool WriteIndexedPng(const PixelView& v, IndexedPicture& p, Scratch& scratch, Bytes& out) {
  const int bits = IndexBits(p.count);
  const bool small = static_cast<std::int64_t>(v.width) * v.height <= kSmallPicturePixels;
  libdeflate_compressor* compressor = scratch.Compressor(small);
  if (!compressor) return false;
  const std::size_t raw = PackRows(p.rows.data(), v.width, v.height, bits);
  const std::size_t plte = 3 * static_cast<std::size_t>(p.count);
  const std::size_t idatAt = 8 + 25 + 12 + plte;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, raw);
  out.resize(idatAt + 8 + bound + 4 + 12);

  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::memcpy(out.data(), kSignature, 8);
  std::uint8_t* ihdr = out.data() + 16;
  PutU32(ihdr, static_cast<std::uint32_t>(v.width));
  PutU32(ihdr + 4, static_cast<std::uint32_t>(v.height));
  ihdr[8] = static_cast<std::uint8_t>(bits);
  ihdr[9] = 3;  // palette; then deflate, adaptive filters, no interlace
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  SealChunk(out, 8, "IHDR", 13);
  for (int i = 0; i < p.count; ++i) {
    std::uint8_t* q = out.data() + 33 + 8 + 3 * i;
    q[0] = p.colours[i].red;
    q[1] = p.colours[i].green;
    q[2] = p.colours[i].blue;
  }
  SealChunk(out, 33, "PLTE", static_cast<std::uint32_t>(plte));

  const std::size_t idat = libdeflate_zlib_compress(compressor, p.rows.data(), raw, out.data() + idatAt + 8, bound);
  if (idat == 0 || idat > 0x7FFFFFFFu) return false;
  SealChunk(out, idatAt, "IDAT", static_cast<std::uint32_t>(idat));
  const std::size_t iendAt = idatAt + 12 + idat;
  out.resize(iendAt + 12);
  SealChunk(out, iendAt, "IEND", 0);
  return true;
}

// `row` holds width × 3 bytes for the depths that need widening.
bool WritePng(PngWriter& w, const PixelView& v, const png_color* palette, int paletteSize,
              std::uint8_t* row) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  const bool indexed = v.bitsPerPixel <= 8;
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(v.width), static_cast<png_uint_32>(v.height),
               indexed ? v.bitsPerPixel : 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(w.png, w.info, palette, paletteSize);
  SetCompression(w, v);
  png_write_info(w.png, w.info);
  const bool direct = v.bitsPerPixel != 16;
  if (v.bitsPerPixel >= 24) png_set_bgr(w.png);
  if (v.bitsPerPixel == 32) png_set_filler(w.png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
  for (std::int32_t y = 0; y < v.height; ++y) {
    if (direct) {
      // libpng copies each row before transforming it.
      png_write_row(w.png, const_cast<png_bytep>(v.Row(y)));
    } else {
      ExpandRowToRgb(v, y, row);
      png_write_row(w.png, row);
    }
  }
  png_write_end(w.png, nullptr);
  return true;
}

// `reduce`: a picture of at most 256 colours as a palette PNG.
bool EncodePngTo(const PixelView& view, bool reduce, Bytes& out) {
  out.reserve(static_cast<std::size_t>(view.height) * view.PixelBytes() / 8 + 1024);
  if (reduce && view.bitsPerPixel > 8) {
    ScratchLease lease;
    Scratch& scratch = *lease.scratch;
    IndexedPicture indexed{{}, 0, scratch.rows};
    if (IndexColours(view, scratch.table, indexed)) {
      if (static_cast<std::int64_t>(view.width) * view.height <= kSortedPalettePixels)
        SortPalette(indexed, view.width, view.height);
      return WriteIndexedPng(view, indexed, scratch, out);
    }
  }
  png_color palette[256] = {};
  int paletteSize = 0;
  if (view.bitsPerPixel <= 8) {
    paletteSize = 1 << view.bitsPerPixel;
    for (int i = 0; i < paletteSize && i < view.paletteEntries; ++i) {
      const std::uint8_t* q = view.palette + 4 * i;
      palette[i] = png_color{q[2], q[1], q[0]};
    }
  }
  std::vector<std::uint8_t> row(view.bitsPerPixel == 16 ? static_cast<std::size_t>(view.width) * 3 : 0);
  PngWriter w;
  if (!w.info) return false;
  WriteTarget target{&out};
  png_set_write_fn(w.png, &target, WriteToBytes, FlushNothing);
  return WritePng(w, view, palette, paletteSize, row.data());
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
