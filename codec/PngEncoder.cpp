#include "codec/PngCodec.h"

#include <csetjmp>
#include <new>
#include <vector>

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

// `row` holds width × 3 bytes for the depths that need widening.
bool WritePng(PngWriter& w, const PixelView& v, const png_color* palette, int paletteSize,
              std::uint8_t* row) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  const bool indexed = v.bitsPerPixel <= 8;
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(v.width), static_cast<png_uint_32>(v.height),
               indexed ? v.bitsPerPixel : 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(w.png, w.info, palette, paletteSize);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, kFilters);
  const bool small = static_cast<std::int64_t>(v.width) * v.height <= kSmallPicturePixels;
  png_set_compression_level(w.png, small ? kSmallPictureZlibLevel : kZlibLevel);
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

bool EncodePngTo(const PixelView& view, Bytes& out) {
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
  out.reserve(static_cast<std::size_t>(view.height) * view.PixelBytes() / 8 + 1024);
  PngWriter w;
  if (!w.info) return false;
  WriteTarget target{&out};
  png_set_write_fn(w.png, &target, WriteToBytes, FlushNothing);
  return WritePng(w, view, palette, paletteSize, row.data());
}

}  // namespace

bool EncodePng(const PixelView& view, Bytes& out) {
  out.clear();
  bool ok = false;
  try {
    ok = view.Valid() && EncodePngTo(view, out);
  } catch (const std::bad_alloc&) {
  }
  if (!ok) out.clear();
  return ok;
}

}  // namespace korv
