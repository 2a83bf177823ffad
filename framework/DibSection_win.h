#pragma once
// A DIB section selected into a memory DC of its own: the DC, the bitmap,
// its bits and the selection have one owner and go together, the bitmap
// leaving the DC before either is deleted. Move-only.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "framework/Scoped_win.h"

namespace korv {

class DibSection {
 public:
  // Rows in memory from the bottom of the picture up (GDI's usual order) or
  // from the top down.
  enum class Rows { BottomUp, TopDown };

  DibSection() = default;
  // A BI_RGB section of 1, 4, 8 (with `colours` RGBQUAD entries from
  // `colourTable`), 16 (5-5-5), 24 or 32 bits per pixel. `like` is the DC
  // whose device the memory DC is made for; null means the screen's. Empty
  // when any part cannot be had.
  static DibSection Make(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, Rows rows,
                         const std::uint8_t* colourTable = nullptr, std::int32_t colours = 0, HDC like = nullptr);
  // Any layout GDI takes, BI_BITFIELDS included, from a whole BITMAPINFO
  // (header, then masks or colour table).
  static DibSection Make(const BITMAPINFO& info, HDC like = nullptr);

  DibSection(DibSection&& o) noexcept;
  DibSection& operator=(DibSection&& o) noexcept;
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;
  ~DibSection() { reset(); }

  explicit operator bool() const { return bits_ != nullptr; }
  void reset();
  // Puts the DC's own bitmap back, for a call that selects the bitmap into a
  // DC of its own (a bitmap is in one DC at a time). Drawing through dc()
  // then no longer reaches the bits.
  void Unselect();

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  std::uint8_t* bits() const { return bits_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t bitsPerPixel() const { return bitsPerPixel_; }
  bool topDown() const { return topDown_; }
  // Bytes of one row in memory, padding to four bytes included.
  std::int32_t rowBytes() const { return rowBytes_; }
  // Bytes from a row to the one below it in the picture: negative bottom-up.
  std::ptrdiff_t stride() const { return topDown_ ? rowBytes_ : -static_cast<std::ptrdiff_t>(rowBytes_); }
  // The first byte of row y, counted from the top of the picture.
  std::uint8_t* Row(std::int32_t y) const {
    const std::int32_t memoryRow = topDown_ ? y : height_ - 1 - y;
    return bits_ + static_cast<std::ptrdiff_t>(memoryRow) * rowBytes_;
  }

 private:
  ScopedMemoryDC dc_;
  ScopedBitmap bitmap_;
  HGDIOBJ previous_ = nullptr;  // what the DC held before the bitmap, put back by reset()
  std::uint8_t* bits_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t bitsPerPixel_ = 0;
  std::int32_t rowBytes_ = 0;
  bool topDown_ = false;
};

}  // namespace korv
