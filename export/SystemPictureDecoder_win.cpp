// GDI+ loads the picture and draws it at its pixel size into a 24-bit
// section over black; the view draws its fallback pictures the same way.
#include <windows.h>

#include <cstring>
#include <new>

#include "codec/DecodedPicture.h"
#include "export/Picture.h"
#include "export/SystemPictureDecoder.h"
#include "framework/DibSection_win.h"
#include "framework/GdiPlusApi_win.h"
#include "view/GdiPlusObject_win.h"

namespace korv {
namespace {

void CopyOut(const DibSection& section, DecodedPicture& out) {
  const std::int32_t w = section.width(), h = section.height();
  out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::uint8_t* dst = out.pixels.data();
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* src = section.Row(y);
    for (std::int32_t x = 0; x < w; ++x, src += 3, dst += 4) {
      std::memcpy(dst, src, 3);
      dst[3] = 255;
    }
  }
  out.width = w;
  out.height = h;
}

}  // namespace

bool DecodeWithSystem(const std::uint8_t* data, std::size_t size, DecodedPicture& out) {
  static const bool started = [] {
    StartGdiPlus();
    return true;
  }();
  (void)started;
  out.Clear();
  GdiPlusImage image;
  if (size == 0 || !image.LoadFromBytes(data, size)) return false;
  const std::uint32_t w = image.GetWidth(), h = image.GetHeight();
  if (!PictureSizeAllowed(w, h)) return false;
  const auto width = static_cast<std::int32_t>(w), height = static_cast<std::int32_t>(h);
  DibSection section = DibSection::Make(width, height, 24, DibSection::Rows::TopDown);
  if (!section) return false;
  // The drawing surface goes before the section it draws on.
  GdiPlusGraphics graphics;
  if (!graphics.CreateFromDC(section.dc())) return false;
  std::memset(section.bits(), 0, static_cast<std::size_t>(section.rowBytes()) * h);
  // At its pixel size: DrawImage would scale by the screen's DPI over the
  // picture's.
  const bool drawn = graphics.DrawImageRectI(image, 0, 0, width, height);
  GdiFlush();
  if (!drawn) return false;
  try {
    CopyOut(section, out);
  } catch (const std::bad_alloc&) {
    out.Clear();
    return false;
  }
  return true;
}

}  // namespace korv
