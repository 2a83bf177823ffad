/*
 * Owns GDI+ objects through raw pointers and turns each status into a bool. The typed pointer and
 * the untyped handle_ in the base class are set and cleared together here, and drawing reads an
 * image through that handle. An image also owns the memory stream it was decoded from, which has
 * to outlive the picture. GDI+ must be started before any of these calls.
 */
#include "view/GdiPlusObject_win.h"

namespace korv {

bool GdiPlusImageAttributes::Create() {
  if (attributes_) Dispose();
  GpImageAttributes* a = nullptr;
  const GpStatus st = Gdip().GdipCreateImageAttributes(&a);
  // A failed call leaves both fields null, so a later Dispose returns false without calling GDI+.
  if (st != kGpOk) a = nullptr;
  attributes_ = a;
  handle_ = a;
  return st == kGpOk && a;
}

bool GdiPlusImageAttributes::Dispose() {
  if (!attributes_) return false;
  const GpStatus st = Gdip().GdipDisposeImageAttributes(attributes_);
  // Cleared whatever the status, unlike GdiPlusGraphics::Delete, so the same pointer is never
  // disposed of twice.
  attributes_ = nullptr;
  handle_ = nullptr;
  return st == kGpOk;
}

bool GdiPlusGraphics::Delete() {
  if (!graphics_) return false;
  // Returning before the fields are cleared keeps the surface held, so Delete can be called again.
  if (Gdip().GdipDeleteGraphics(graphics_) != kGpOk) return false;
  graphics_ = nullptr;
  handle_ = nullptr;
  return true;
}

bool GdiPlusGraphics::CreateFromDC(HDC dc) {
  // Replacing a held surface without deleting it would leak it.
  if (graphics_) Delete();
  GpGraphics* g = nullptr;
  const GpStatus st = Gdip().GdipCreateFromHDC(dc, &g);
  if (st != kGpOk) g = nullptr;
  graphics_ = g;
  handle_ = g;
  return st == kGpOk && g;
}

bool GdiPlusGraphics::SetSmoothingMode(std::int32_t mode) {
  if (!graphics_) return false;
  return Gdip().GdipSetSmoothingMode(graphics_, mode) == kGpOk;
}

bool GdiPlusGraphics::SetInterpolationMode(std::int32_t mode) {
  if (!graphics_) return false;
  return Gdip().GdipSetInterpolationMode(graphics_, mode) == kGpOk;
}

bool GdiPlusGraphics::DrawImage(const GdiPlusImage& image, std::int32_t x, std::int32_t y) {
  // The cast relies on handle_ holding the GpImage that LoadFromBytes stored; an empty image gives
  // null and is refused below.
  auto* picture = static_cast<GpImage*>(image.GetHandle());
  if (!graphics_ || !picture) return false;
  return Gdip().GdipDrawImageI(graphics_, picture, x, y) == kGpOk;
}

bool GdiPlusGraphics::DrawImageRect(const GdiPlusImage& image, float x, float y, float width,
                                    float height) {
  auto* picture = static_cast<GpImage*>(image.GetHandle());
  if (!graphics_ || !picture) return false;
  return Gdip().GdipDrawImageRect(graphics_, picture, x, y, width, height) == kGpOk;
}

bool GdiPlusGraphics::DrawImageRectI(const GdiPlusImage& image, std::int32_t x, std::int32_t y,
                                     std::int32_t width, std::int32_t height) {
  auto* picture = static_cast<GpImage*>(image.GetHandle());
  if (!graphics_ || !picture) return false;
  return Gdip().GdipDrawImageRectI(graphics_, picture, x, y, width, height) == kGpOk;
}

bool GdiPlusImage::Dispose() {
  if (!picture_) return false;
  // The picture may still read its stream, so it goes first.
  const GpStatus st = Gdip().GdipDisposeImage(picture_);
  memoryStream_.Close();
  picture_ = nullptr;
  handle_ = nullptr;
  return st == kGpOk;
}

bool GdiPlusImage::LoadFromBytes(const std::uint8_t* bytes, std::size_t size) {
  // Reopening the stream under a live picture would pull its bytes away.
  if (picture_) Dispose();
  // The old picture is already gone here, so empty input leaves the wrapper empty rather than
  // keeping the previous image.
  if (!bytes || size == 0) {
    memoryStream_.Close();
    return false;
  }
  IStream* stream = memoryStream_.Open(bytes, size);
  if (!stream) return false;
  GpImage* p = nullptr;
  const GpStatus st = Gdip().GdipLoadImageFromStream(stream, &p);
  if (st != kGpOk || !p) {
    // Same order as in Dispose: picture first, then its stream.
    if (p) Gdip().GdipDisposeImage(p);
    memoryStream_.Close();
    return false;
  }
  picture_ = p;
  handle_ = p;
  return true;
}

std::uint32_t GdiPlusImage::GetWidth() const {
  UINT w = 0;
  // A zero can mean no picture or a failed query; callers cannot tell which.
  if (!picture_ || Gdip().GdipGetImageWidth(picture_, &w) != kGpOk) return 0;
  return w;
}

std::uint32_t GdiPlusImage::GetHeight() const {
  UINT h = 0;
  if (!picture_ || Gdip().GdipGetImageHeight(picture_, &h) != kGpOk) return 0;
  return h;
}

}  // namespace korv
