#include "codec/JpegCodec.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "codec/DecodedPicture.h"
#include "codec/PixelView.h"

// libjpeg reports errors through error_exit, which longjmps back to the
// setjmp of the calling function. Every function below that calls setjmp
// constructs no object with a destructor after it, so that the jump skips
// none.

namespace korv {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole
// picture; more than this is an attack, not a picture.
constexpr int kMaxScans = 500;

struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

// Warnings (level -1) mean damaged data: the library would go on with made-up
// pixels. Trace messages (level >= 0) are ignored.
void JumpOnWarning(j_common_ptr cinfo, int level) {
  if (level < 0) JumpOnError(cinfo);
}

void LimitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (cinfo->is_decompressor && d->input_scan_number > kMaxScans) JumpOnError(cinfo);
}

void InitErrors(ErrorJump& err) {
  jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JumpOnError;
  err.mgr.emit_message = JumpOnWarning;
}

struct Compressor {
  jpeg_compress_struct cinfo{};
  ErrorJump err{};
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
  InitErrors(c.err);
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

namespace {

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorJump err{};
  jpeg_progress_mgr progress{};
  bool created = false;
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool ReadJpegHeader(Decompressor& d, const std::uint8_t* data, std::size_t size) {
  InitErrors(d.err);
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
