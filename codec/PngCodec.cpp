/*
 * Writes a PixelView as a PNG and reads a PNG into 8-bit BGRA, through libpng callbacks that
 * append to or copy from memory. WritePng, ReadPngHeader and ReadPngRows make the libpng calls
 * that may jump; their callers own the buffers and the libpng structs, so the destructors release
 * these on success and failure alike. A failed encode or decode leaves the output empty.
 */
#include "codec/PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "codec/DecodedPicture.h"
#include "codec/PixelView.h"

// libpng reports errors by longjmp to the setjmp of the calling function.
// Every function below that calls setjmp constructs no object with a
// destructor after it, so that the jump skips none.

namespace korv {
namespace {

// Screen content: unfiltered rows at a fast level are both the quickest and,
// for flat colours and text, the smallest (bench/Codec_bench.cpp).
constexpr int kZlibLevel = 2;
constexpr int kFilters = PNG_FILTER_NONE;

void SilentWarning(png_structp, png_const_charp) {}
void FailWithError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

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
  // Raised after the catch block has ended: the exception must not travel through libpng's C
  // frames, and a jump out of the handler would skip the clean-up of the exception object.
  if (!ok) png_error(png, "out of memory");
}

// A null flush callback would make libpng fall back on its stdio flush, which takes the io pointer
// for a FILE.
void FlushNothing(png_structp) {}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // info stays null if either creation fails, so callers test info alone.
  PngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailWithError, SilentWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// `row` holds width × 3 bytes for the depths that need widening.
bool WritePng(PngWriter& w, const PixelView& v, const png_color* palette, int paletteSize,
              std::uint8_t* row) {
  // An error in a libpng call below comes back here with a non-zero value.
  if (setjmp(png_jmpbuf(w.png))) return false;
  const bool indexed = v.bitsPerPixel <= 8;
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(v.width), static_cast<png_uint_32>(v.height),
               indexed ? v.bitsPerPixel : 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(w.png, w.info, palette, paletteSize);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, kFilters);
  png_set_compression_level(w.png, kZlibLevel);
  png_write_info(w.png, w.info);
  // Palette rows can go in as they are because PNG packs indices from the top bits too. 16-bit
  // rows come out of ExpandRowToRgb as red, green, blue, so they need no swap.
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
    // Entries that the view lacks stay black, so an index past paletteEntries still exists in
    // PLTE: an 8-bit view with 10 entries writes 256.
    for (int i = 0; i < paletteSize && i < view.paletteEntries; ++i) {
      const std::uint8_t* q = view.palette + 4 * i;
      palette[i] = png_color{q[2], q[1], q[0]};
    }
  }
  std::vector<std::uint8_t> row(view.bitsPerPixel == 16 ? static_cast<std::size_t>(view.width) * 3 : 0);
  // A first guess of an eighth of the raw pixels plus 1 KiB; WriteToBytes grows out if that is too
  // little.
  out.reserve(static_cast<std::size_t>(view.height) * view.PixelBytes() / 8 + 1024);
  PngWriter w;
  if (!w.info) return false;
  // libpng keeps this pointer, so target must live until WritePng returns.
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

namespace {

struct ReadSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void ReadFromBytes(png_structp png, png_bytep dest, png_size_t size) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  // pos never exceeds src->size, so the subtraction cannot wrap, whereas pos + size could.
  if (size > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(dest, src->data + src->pos, size);
  src->pos += size;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, FailWithError, SilentWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Reads the header and sets the transforms to 8-bit BGRA.
bool ReadPngHeader(PngReader& r, png_uint_32& width, png_uint_32& height, int& passes) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_user_limits(r.png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(r.png, r.info);
  width = png_get_image_width(r.png, r.info);
  height = png_get_image_height(r.png, r.info);
  // The limits above bound each side; this bounds the area before DecodePng allocates: 10000 ×
  // 10000 gets this far and is refused here.
  if (static_cast<std::int64_t>(width) * height > kMaxPicturePixels) return false;
  const int colorType = png_get_color_type(r.png, r.info);
  png_set_strip_16(r.png);
  png_set_packing(r.png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(r.png);
    png_set_gray_to_rgb(r.png);
  }
  if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
  // Adds 255 to pixels that have no alpha; alpha from the file or from tRNS is kept.
  png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(r.png);
  passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  // Rows must take exactly 4 bytes a pixel, since ReadPngRows spaces them that way in the buffer.
  return png_get_rowbytes(r.png, r.info) == static_cast<png_size_t>(width) * 4;
}

bool ReadPngRows(PngReader& r, std::uint8_t* pixels, png_uint_32 width, png_uint_32 height, int passes) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // Interlaced files are read pass by pass over the same rows.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(r.png, pixels + y * rowBytes, nullptr);
  // Reads on to IEND, so a file cut after its last row still fails.
  png_read_end(r.png, nullptr);
  return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, DecodedPicture& out) {
  out.Clear();
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  PngReader r;
  if (!r.info) return false;
  // Starts at 0, as libpng reads the signature again itself.
  ReadSource src{data, size, 0};
  png_set_read_fn(r.png, &src, ReadFromBytes);
  png_uint_32 width = 0, height = 0;
  int passes = 1;
  if (!ReadPngHeader(r, width, height, passes)) return false;
  try {
    out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!ReadPngRows(r, out.pixels.data(), width, height, passes)) {
    out.Clear();
    return false;
  }
  out.width = static_cast<std::int32_t>(width);
  out.height = static_cast<std::int32_t>(height);
  return true;
}

}  // namespace korv
