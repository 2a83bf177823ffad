// DecodeJpeg of JpegCodec.h, apart from the encoder so that a program that
// only decodes links no JPEG compressor.
#include <csetjmp>
#include <new>

#include "codec/DecodedPicture.h"
#include "codec/JpegCodec.h"
#include "codec/LibJpegErrors.h"
#include "codec/PixelView.h"

#ifdef KORV_LIBJPEG_STATIC
#include <jerror.h>

// DecodeJpeg never asks for colour quantisation or for merged (coarse)
// upsampling, but libjpeg's master control refers to their modules. Defined
// here, in an object that every decoding program links, these stand in for
// the library's in a static link and keep them out (some 40 KB); they fail as
// a module left out of the library would.
extern "C" {
void jinit_1pass_quantizer(j_decompress_ptr cinfo) { ERREXIT(cinfo, JERR_NOT_COMPILED); }
void jinit_2pass_quantizer(j_decompress_ptr cinfo) { ERREXIT(cinfo, JERR_NOT_COMPILED); }
void jinit_merged_upsampler(j_decompress_ptr cinfo) { ERREXIT(cinfo, JERR_NOT_COMPILED); }
}
#endif

// libjpeg reports errors through error_exit, which longjmps back to the
// setjmp of the calling function. Every function below that calls setjmp
// constructs no object with a destructor after it, so that the jump skips
// none.

namespace korv {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole
// picture; more than this is an attack, not a picture.
constexpr int kMaxScans = 500;

void LimitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (cinfo->is_decompressor && d->input_scan_number > kMaxScans) JpegJumpOnError(cinfo);
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  JpegErrorJump err{};
  jpeg_progress_mgr progress{};
  bool created = false;
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool ReadJpegHeader(Decompressor& d, const std::uint8_t* data, std::size_t size) {
  InitJpegErrors(d.err);
  d.cinfo.err = &d.err.mgr;
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  d.progress.progress_monitor = LimitScans;
  d.cinfo.progress = &d.progress;
  jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  if (d.cinfo.jpeg_color_space != JCS_GRAYSCALE && d.cinfo.jpeg_color_space != JCS_YCbCr &&
      d.cinfo.jpeg_color_space != JCS_RGB)
    return false;
  d.cinfo.out_color_space = JCS_EXT_BGRA;
  return true;
}

bool ReadJpegRows(Decompressor& d, std::uint8_t* pixels) {
  if (setjmp(d.err.jump)) return false;
  jpeg_start_decompress(&d.cinfo);
  if (d.cinfo.output_components != 4) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(d.cinfo.output_width) * 4;
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW rows[1] = {pixels + d.cinfo.output_scanline * rowBytes};
    jpeg_read_scanlines(&d.cinfo, rows, 1);
  }
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedPicture& out) {
  out.Clear();
  if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return false;
  if (static_cast<unsigned long>(size) != size) return false;  // jpeg_mem_src's size type
  try {
    Decompressor d;
    if (!ReadJpegHeader(d, data, size)) return false;
    const std::int64_t w = d.cinfo.image_width, h = d.cinfo.image_height;
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) return false;
    out.pixels.resize(static_cast<std::size_t>(w * h * 4));
    if (!ReadJpegRows(d, out.pixels.data()) || d.cinfo.output_width != w || d.cinfo.output_height != h) {
      out.Clear();
      return false;
    }
    out.width = static_cast<std::int32_t>(w);
    out.height = static_cast<std::int32_t>(h);
    return true;
  } catch (const std::bad_alloc&) {
    out.Clear();
    return false;
  }
}

}  // namespace korv
