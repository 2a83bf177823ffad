// GDI+ loads the picture and draws it at its pixel size into a 24-bit
// section over black; the view draws its fallback pictures the same way.
#include <windows.h>

#include <cstring>
#include <new>

#include "codec/DecodedPicture.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Scoped_win.h"
#include "tools/korvtool/Picture.h"
#include "tools/korvtool/SystemPictureDecoder.h"
#include "view/GdiPlusObject_win.h"

namespace korv::tool {
namespace {

// Top-down, so that row y is at y × stride.
HBITMAP CreateSection(HDC dc, LONG w, LONG h, std::uint8_t*& bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP section = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  bits = static_cast<std::uint8_t*>(p);
  return section;
}

void CopyOut(const std::uint8_t* bits, std::size_t stride, std::int32_t w, std::int32_t h, DecodedPicture& out) {
  out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::uint8_t* dst = out.pixels.data();
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* src = bits + static_cast<std::size_t>(y) * stride;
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
  // Destroyed bottom up: the surface, then the section leaves the DC before
  // either is deleted.
  ScopedMemoryDC dc(CreateCompatibleDC(nullptr));
  if (!dc) return false;
  std::uint8_t* bits = nullptr;
  ScopedBitmap section(CreateSection(dc, width, height, bits));
  if (!section) return false;
  ScopedSelect selected(dc, section);
  GdiPlusGraphics graphics;
  if (!graphics.CreateFromDC(dc)) return false;
  const std::size_t stride = ((static_cast<std::size_t>(w) * 24 + 31) >> 5) << 2;
  std::memset(bits, 0, stride * h);
  // At its pixel size: DrawImage would scale by the screen's DPI over the
  // picture's.
  const bool drawn = graphics.DrawImageRectI(image, 0, 0, width, height);
  GdiFlush();
  if (!drawn) return false;
  try {
    CopyOut(bits, stride, width, height, out);
  } catch (const std::bad_alloc&) {
    out.Clear();
    return false;
  }
  return true;
}

}  // namespace korv::tool
