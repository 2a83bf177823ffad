#include "codec/JpegCodec.h"

#include <csetjmp>
#include <cstdlib>
#include <new>
#include <vector>

#include "codec/LibJpegErrors.h"
#include "codec/PixelView.h"

// libjpeg reports errors through error_exit, which longjmps back to the
// setjmp of the calling function. Every function below that calls setjmp
// constructs no object with a destructor after it, so that the jump skips
// none.

namespace korv {
namespace {

struct Compressor {
  jpeg_compress_struct cinfo{};
  JpegErrorJump err{};
  unsigned char* buffer = nullptr;  // jpeg_mem_dest's, malloc'ed
  unsigned long size = 0;
  bool created = false;
  ~Compressor() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

// `row` holds width × 3 bytes for the depths that need widening.
bool Compress(Compressor& c, const PixelView& v, int quality, std::uint8_t* row) {
  InitJpegErrors(c.err);
  c.cinfo.err = &c.err.mgr;
  if (setjmp(c.err.jump)) return false;
  jpeg_create_compress(&c.cinfo);
  c.created = true;
  jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
  c.cinfo.image_width = static_cast<JDIMENSION>(v.width);
  c.cinfo.image_height = static_cast<JDIMENSION>(v.height);
  c.cinfo.input_components = v.bitsPerPixel == 32 ? 4 : 3;
  c.cinfo.in_color_space = v.bitsPerPixel == 24 ? JCS_EXT_BGR : v.bitsPerPixel == 32 ? JCS_EXT_BGRX : JCS_RGB;
  jpeg_set_defaults(&c.cinfo);  // 4:2:0, integer DCT, no Huffman optimisation
  jpeg_set_quality(&c.cinfo, quality, TRUE);
  jpeg_start_compress(&c.cinfo, TRUE);
  const bool direct = v.bitsPerPixel >= 24;
  while (c.cinfo.next_scanline < c.cinfo.image_height) {
    const auto y = static_cast<std::int32_t>(c.cinfo.next_scanline);
    JSAMPROW rows[1];
    if (direct) {
      rows[0] = const_cast<JSAMPROW>(v.Row(y));  // read only
    } else {
      ExpandRowToRgb(v, y, row);
      rows[0] = row;
    }
    jpeg_write_scanlines(&c.cinfo, rows, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  return true;
}

}  // namespace

bool EncodeJpeg(const PixelView& view, int quality, Bytes& out) {
  out.clear();
  if (!view.Valid()) return false;
  quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  try {
    std::vector<std::uint8_t> row(view.bitsPerPixel < 24 ? static_cast<std::size_t>(view.width) * 3 : 0);
    Compressor c;
    if (!Compress(c, view, quality, row.data())) return false;
    out.assign(c.buffer, c.buffer + c.size);
    return true;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

}  // namespace korv
