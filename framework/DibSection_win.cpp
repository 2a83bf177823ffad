#include "framework/DibSection_win.h"

#include <cstring>
#include <utility>
#include <vector>

namespace korv {

DibSection DibSection::Make(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, Rows rows,
                            const std::uint8_t* colourTable, std::int32_t colours, HDC like) {
  const std::size_t tableBytes = colourTable && colours > 0 ? static_cast<std::size_t>(colours) * 4 : 0;
  std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + (tableBytes ? tableBytes : 4));
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = rows == Rows::TopDown ? -height : height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bitsPerPixel);
  header.biCompression = BI_RGB;
  header.biClrUsed = static_cast<DWORD>(tableBytes / 4);
  std::memcpy(info.data(), &header, sizeof header);
  if (tableBytes) std::memcpy(info.data() + sizeof header, colourTable, tableBytes);
  return Make(*reinterpret_cast<const BITMAPINFO*>(info.data()), like);
}

DibSection DibSection::Make(const BITMAPINFO& info, HDC like) {
  DibSection s;
  const BITMAPINFOHEADER& h = info.bmiHeader;
  if (h.biWidth <= 0 || h.biHeight == 0) return s;
  s.dc_.reset(CreateCompatibleDC(like));
  if (!s.dc_) return s;
  void* bits = nullptr;
  s.bitmap_.reset(CreateDIBSection(s.dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!s.bitmap_ || !bits) {
    s.reset();
    return s;
  }
  s.previous_ = SelectObject(s.dc_, s.bitmap_);
  s.bits_ = static_cast<std::uint8_t*>(bits);
  s.width_ = h.biWidth;
  s.topDown_ = h.biHeight < 0;
  s.height_ = s.topDown_ ? -h.biHeight : h.biHeight;
  s.bitsPerPixel_ = h.biBitCount;
  s.rowBytes_ = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  return s;
}

DibSection::DibSection(DibSection&& o) noexcept
    : dc_(std::move(o.dc_)),
      bitmap_(std::move(o.bitmap_)),
      previous_(std::exchange(o.previous_, nullptr)),
      bits_(std::exchange(o.bits_, nullptr)),
      width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)),
      bitsPerPixel_(std::exchange(o.bitsPerPixel_, 0)),
      rowBytes_(std::exchange(o.rowBytes_, 0)),
      topDown_(std::exchange(o.topDown_, false)) {}

DibSection& DibSection::operator=(DibSection&& o) noexcept {
  if (this != &o) {
    reset();
    dc_ = std::move(o.dc_);
    bitmap_ = std::move(o.bitmap_);
    previous_ = std::exchange(o.previous_, nullptr);
    bits_ = std::exchange(o.bits_, nullptr);
    width_ = std::exchange(o.width_, 0);
    height_ = std::exchange(o.height_, 0);
    bitsPerPixel_ = std::exchange(o.bitsPerPixel_, 0);
    rowBytes_ = std::exchange(o.rowBytes_, 0);
    topDown_ = std::exchange(o.topDown_, false);
  }
  return *this;
}

void DibSection::Unselect() {
  if (previous_) SelectObject(dc_, std::exchange(previous_, nullptr));
}

void DibSection::reset() {
  // The bitmap leaves the DC before either is deleted.
  Unselect();
  bitmap_.reset();
  dc_.reset();
  bits_ = nullptr;
  width_ = height_ = bitsPerPixel_ = rowBytes_ = 0;
  topDown_ = false;
}

}  // namespace korv
