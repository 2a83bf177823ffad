// Windows decoder: PNG and JPEG by libpng and libjpeg-turbo, as the player's
// view decodes them; GDI+ takes the pictures they refuse and draws them at
// their pixel size into a 24-bit section. Bitmaps are read by BmpDecoder, as
// on Linux: Wine's GDI+ trusts a bitmap's pixel offset and reads far outside
// the bytes given a damaged one.
#include <windows.h>

#include <cstring>

#include "codec/DecodedPicture.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Scoped_win.h"
#include "tools/korvtool/BmpDecoder.h"
#include "tools/korvtool/PictureDecoder.h"
#include "view/GdiPlusObject_win.h"

namespace korv::tool {
namespace {

// Blue, green, red and, unless every pixel is opaque, the alpha plane.
void ToPicture(const DecodedPicture& decoded, Picture& out) {
  out = Picture(decoded.width, decoded.height);
  const std::size_t n = static_cast<std::size_t>(decoded.width) * decoded.height;
  const std::uint8_t* p = decoded.pixels.data();
  bool opaque = true;
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(&out.bgr[i * 3], p + i * 4, 3);
    opaque = opaque && p[i * 4 + 3] == 255;
  }
  out.alpha.clear();
  if (opaque) return;
  out.alpha.resize(n);
  for (std::size_t i = 0; i < n; ++i) out.alpha[i] = p[i * 4 + 3];
}

class WindowsPictureDecoder final : public PictureDecoder {
 public:
  WindowsPictureDecoder() : dc_(CreateCompatibleDC(nullptr)) {}

  bool Decode(const std::uint8_t* data, std::size_t size, Picture& out) override {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, out);
    if (DecodePicture(data, size, decoded_)) {
      ToPicture(decoded_, out);
      return true;
    }
    return DecodeWithGdiPlus(data, size, out);
  }

 private:
  bool DecodeWithGdiPlus(const std::uint8_t* data, std::size_t size, Picture& out) {
    image_.Dispose();
    if (!dc_ || size == 0 || !image_.LoadFromBytes(data, size)) return false;
    const std::uint32_t w = image_.GetWidth(), h = image_.GetHeight();
    if (!PictureSizeAllowed(w, h) || !Surface(static_cast<LONG>(w), static_cast<LONG>(h))) return false;
    std::memset(bits_, 0, static_cast<std::size_t>(stride_) * h);
    // At its pixel size: DrawImage would scale by the screen's DPI over the
    // picture's.
    const bool drawn =
        graphics_.DrawImageRectI(image_, 0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    GdiFlush();
    if (!drawn) return false;
    out = Picture(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    out.alpha.clear();
    for (std::uint32_t y = 0; y < h; ++y) {
      std::memcpy(out.Row(static_cast<std::int32_t>(y)), bits_ + static_cast<std::size_t>(y) * stride_,
                  static_cast<std::size_t>(w) * 3);
    }
    return true;
  }

  // A top-down 24-bit section of at least w x h, reused while big enough; the
  // picture is drawn at its own size, so a larger section only clips nothing.
  bool Surface(LONG w, LONG h) {
    if (section_ && w == width_ && h == height_) return true;
    graphics_.Delete();
    selected_.reset();
    section_.reset();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    section_.reset(CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section_) return false;
    selected_.reset(dc_, section_);
    bits_ = static_cast<std::uint8_t*>(bits);
    width_ = w;
    height_ = h;
    stride_ = ((w * 24 + 31) >> 5) << 2;
    if (!graphics_.CreateFromDC(dc_)) {
      width_ = height_ = 0;
      return false;
    }
    return true;
  }

  DecodedPicture decoded_;
  // Destroyed bottom up: the surface, the picture, then the section leaves
  // the DC before either is deleted.
  ScopedMemoryDC dc_;
  ScopedBitmap section_;
  ScopedSelect selected_;
  std::uint8_t* bits_ = nullptr;
  LONG width_ = 0, height_ = 0, stride_ = 0;
  GdiPlusImage image_;
  GdiPlusGraphics graphics_;
};

}  // namespace

std::unique_ptr<PictureDecoder> MakePictureDecoder() {
  static const bool started = [] {
    StartGdiPlus();
    return true;
  }();
  (void)started;
  return std::make_unique<WindowsPictureDecoder>();
}

}  // namespace korv::tool
