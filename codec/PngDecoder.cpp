// DecodePng of PngCodec.h, apart from the encoder so that a program that only
// decodes links no PNG writer.
#include <csetjmp>
#include <cstring>
#include <new>

#include "codec/DecodedPicture.h"
#include "codec/LibPngErrors.h"
#include "codec/PixelView.h"
#include "codec/PngCodec.h"

// libpng reports errors by longjmp to the setjmp of the calling function.
// Every function below that calls setjmp constructs no object with a
// destructor after it, so that the jump skips none.

namespace korv {
namespace {

// Ancillary chunks that Debian's libpng reads and the win32 build of libpng
// skips (scripts/libpng.dfa). libpng refuses a chunk it reads ahead of IHDR
// and skips any other: refusing these here keeps both builds alike.
bool SkippedChunkBeforeIhdr(const std::uint8_t* data, std::size_t size) {
  static constexpr char kSkipped[][5] = {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP", "iTXt", "oFFs", "pCAL",
                                         "pHYs", "sBIT", "sCAL", "sPLT", "sRGB", "tEXt", "tIME", "zTXt"};
  for (std::size_t at = 8; size - at >= 8;) {
    const std::uint8_t* type = data + at + 4;
    if (std::memcmp(type, "IHDR", 4) == 0) return false;
    for (const char* name : kSkipped)
      if (std::memcmp(type, name, 4) == 0) return true;
    const std::uint32_t length = png_get_uint_32(data + at);
    // libpng refuses the longer ones itself, and those that run past the end.
    if (length > 0x7FFFFFFF || size - at - 8 < std::size_t{length} + 4) return false;
    at += std::size_t{length} + 12;
  }
  return false;
}

struct ReadSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void ReadFromBytes(png_structp png, png_bytep dest, png_size_t size) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (size > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(dest, src->data + src->pos, size);
  src->pos += size;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngJumpOnError, PngSilentWarning);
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
  png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(r.png);
  passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  return png_get_rowbytes(r.png, r.info) == static_cast<png_size_t>(width) * 4;
}

bool ReadPngRows(PngReader& r, std::uint8_t* pixels, png_uint_32 width, png_uint_32 height, int passes) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // Interlaced files are read pass by pass over the same rows.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(r.png, pixels + y * rowBytes, nullptr);
  png_read_end(r.png, nullptr);
  return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, DecodedPicture& out) {
  out.Clear();
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0 || SkippedChunkBeforeIhdr(data, size)) return false;
  PngReader r;
  if (!r.info) return false;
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
