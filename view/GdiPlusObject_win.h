#pragma once
// Thin owners of GDI+ objects. Each turns a GDI+ status into true (Ok) or
// false; an empty wrapper calls nothing and answers false.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"
#include "framework/GdiPlusApi_win.h"
#include "view/GlobalMemoryStream_win.h"

namespace korv {

class GdiPlusObject {
 public:
  void* GetHandle() const { return handle_; }
  void SetHandle(void* value) { handle_ = value; }

 protected:
  GdiPlusObject() = default;
  ~GdiPlusObject() = default;
  void* handle_ = nullptr;
};

class GdiPlusImageAttributes : public GdiPlusObject {
 public:
  GdiPlusImageAttributes() = default;
  ~GdiPlusImageAttributes() { Dispose(); }
  GdiPlusImageAttributes(const GdiPlusImageAttributes&) = delete;
  GdiPlusImageAttributes& operator=(const GdiPlusImageAttributes&) = delete;

  bool Create();   // disposes of a held object first
  bool Dispose();  // false when empty
  GpImageAttributes* attributes() const { return attributes_; }

 private:
  GpImageAttributes* attributes_ = nullptr;
};

class GdiPlusImage;

class GdiPlusGraphics : public GdiPlusObject {
 public:
  GdiPlusGraphics() = default;
  ~GdiPlusGraphics() { Delete(); }
  GdiPlusGraphics(const GdiPlusGraphics&) = delete;
  GdiPlusGraphics& operator=(const GdiPlusGraphics&) = delete;

  // False when empty; when GDI+ refuses, false and the wrapper keeps its object.
  bool Delete();
  // A surface on `dc`; a surface already held is deleted first.
  bool CreateFromDC(HDC dc);
  bool SetSmoothingMode(std::int32_t mode);
  bool SetInterpolationMode(std::int32_t mode);
  // The picture at its own size with its top-left corner at (x, y).
  bool DrawImage(const GdiPlusImage& image, std::int32_t x, std::int32_t y);
  // The whole picture scaled into the rectangle with the interpolation mode.
  bool DrawImageRect(const GdiPlusImage& image, float x, float y, float width, float height);
  // The same in whole pixels. At the picture's own pixel size this is the
  // 1:1 drawing whatever the resolutions: DrawImage scales by the surface's
  // DPI over the picture's.
  bool DrawImageRectI(const GdiPlusImage& image, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height);
  GpGraphics* graphics() const { return graphics_; }

 private:
  GpGraphics* graphics_ = nullptr;
};

class GdiPlusImage : public GdiPlusObject {
 public:
  GdiPlusImage() = default;
  ~GdiPlusImage() { Dispose(); }
  GdiPlusImage(const GdiPlusImage&) = delete;
  GdiPlusImage& operator=(const GdiPlusImage&) = delete;

  // Disposes of the picture, then closes its stream; false when empty.
  bool Dispose();
  // Loads a BMP, JPEG or PNG file from a copy of the bytes; a picture already
  // held is disposed of first. False when nothing was loaded.
  bool LoadFromBytes(const std::uint8_t* bytes, std::size_t size);
  bool LoadFromBytes(const Bytes& bytes) { return LoadFromBytes(bytes.data(), bytes.size()); }
  // 0 when there is no picture or GDI+ fails.
  std::uint32_t GetWidth() const;
  std::uint32_t GetHeight() const;
  GpImage* picture() const { return picture_; }
  GlobalMemoryStream& memoryStream() { return memoryStream_; }

 private:
  GpImage* picture_ = nullptr;
  GlobalMemoryStream memoryStream_;
};

}  // namespace korv
