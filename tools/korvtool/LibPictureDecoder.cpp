// Linux decoder: bitmaps by BmpDecoder, PNG by libpng, JPEG by libjpeg-turbo.
#include <png.h>

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "tools/korvtool/BmpDecoder.h"
#include "tools/korvtool/PictureDecoder.h"

namespace korv::tool {
namespace {

bool DecodePng(const std::uint8_t* data, std::size_t size, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  // Checked between reading the header and allocating the pixels, so a huge declared size costs no
  // memory. Leaving early means freeing the state libpng holds.
  if (!PictureSizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return false;
  }
  const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Asks libpng to convert, so palette, grey and 16-bit images also arrive as 8-bit BGR or BGRA.
  image.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out = Picture(static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height));
  if (!hasAlpha) {
    // The stride of 0 above gave tightly packed rows, so the buffer can be moved in whole.
    out.bgr = std::move(pixels);
    out.alpha.clear();
    return true;
  }
  const std::size_t n = static_cast<std::size_t>(out.width) * out.height;
  out.alpha.resize(n);
  bool opaque = true;
  for (std::size_t i = 0; i < n; ++i) {
    out.bgr[i * 3] = pixels[i * 4];
    out.bgr[i * 3 + 1] = pixels[i * 4 + 1];
    out.bgr[i * 3 + 2] = pixels[i * 4 + 2];
    out.alpha[i] = pixels[i * 4 + 3];
    opaque = opaque && pixels[i * 4 + 3] == 255;
  }
  // Dropping an alpha plane that is 255 throughout lets DrawPicture take its plain copy path.
  if (opaque) out.alpha.clear();
  return true;
}

// `mgr` has to stay the first member: JpegFail casts libjpeg's pointer to it back to the whole
// struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default ends the process. The jump lands in
// DecodeJpeg instead.
void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

// An error after decompression has started returns false with `out` already resized and perhaps
// partly filled.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, Picture& out) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  // Only trivially destructible locals between setjmp and a longjmp.
  Picture* target = &out;
  // Returns 0 when set up and 1 when JpegFail jumps back. It has to come before the first libjpeg
  // call that can fail, and the zeroed cinfo can be destroyed even if creation failed.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      !PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // A libjpeg-turbo extension that matches Picture's byte order, so scanlines decode straight into
  // its rows. It must be set after the header is read, which resets it, and before decompression
  // starts.
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  *target = Picture(static_cast<std::int32_t>(cinfo.output_width), static_cast<std::int32_t>(cinfo.output_height));
  target->alpha.clear();
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = target->Row(static_cast<std::int32_t>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

class LibPictureDecoder final : public PictureDecoder {
 public:
  // Chooses by the leading signature bytes, each checked only after the size allows it. Data with
  // none of the three signatures is refused.
  bool Decode(const std::uint8_t* data, std::size_t size, Picture& out) override {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, out);
    if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) return DecodePng(data, size, out);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpeg(data, size, out);
    return false;
  }
};

}  // namespace

std::unique_ptr<PictureDecoder> MakePictureDecoder() { return std::make_unique<LibPictureDecoder>(); }

}  // namespace korv::tool
