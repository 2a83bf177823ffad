#include "capture/GdiScreenSource_win.h"

#include <algorithm>
#include <cstring>

#include "base/Sse2.h"

namespace korv {
namespace {

// Under Wine a copy from the screen comes through one X image in a buffer of
// its own; past half a megabyte the C library maps and unmaps that buffer on
// every copy, and its page faults cost more than the pixels. In the recorder
// one copy of the whole 1920x1080 screen costs about twice the CPU of copies
// in bands of this size (of the server's 32-bit pixels).
constexpr std::int64_t kScreenBandBytes = 384 * 1024;

int BandRows(int width) {
  return static_cast<int>(std::max<std::int64_t>(1, kScreenBandBytes / (4 * static_cast<std::int64_t>(width))));
}

std::uint16_t To555(std::uint32_t p) {
  return static_cast<std::uint16_t>(((p >> 3) & 0x1Fu) | ((p >> 6) & 0x3E0u) | ((p >> 9) & 0x7C00u));
}

#ifdef KORV_SSE2
// Eight pixels at a time; the 15-bit results pack without saturating.
KORV_SSE2_CODE std::int32_t ConvertTo555Sse2(const std::uint8_t* from, std::int32_t width, std::uint8_t* to) {
  const __m128i blue = _mm_set1_epi32(0x1F), green = _mm_set1_epi32(0x3E0), red = _mm_set1_epi32(0x7C00);
  std::int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    __m128i p[2];
    for (int k = 0; k < 2; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * (x + 4 * k)));
      p[k] = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 3), blue), _mm_and_si128(_mm_srli_epi32(v, 6), green)),
                          _mm_and_si128(_mm_srli_epi32(v, 9), red));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * x), _mm_packs_epi32(p[0], p[1]));
  }
  return x;
}
#endif

// A 32-bit row as GDI converts it to 5-5-5 or to 24 bits: each channel's
// high bits.
void ConvertRow(const std::uint8_t* from, std::int32_t width, std::int32_t bitDepth, std::uint8_t* to) {
  if (bitDepth == 24) {
    std::int32_t x = 0;
    // Four bytes at a time; the fourth is overwritten by the next pixel.
    for (; x + 1 < width; ++x) std::memcpy(to + 3 * x, from + 4 * x, 4);
    if (x < width) std::memcpy(to + 3 * x, from + 4 * x, 3);
    return;
  }
  std::int32_t x = 0;
#ifdef KORV_SSE2
  static const bool sse2 = HaveSse2();
  if (sse2) x = ConvertTo555Sse2(from, width, to);
#endif
  for (; x < width; ++x) {
    std::uint32_t p;
    std::memcpy(&p, from + 4 * x, 4);
    const std::uint16_t v = To555(p);
    std::memcpy(to + 2 * x, &v, 2);
  }
}

}  // namespace

bool GdiScreenSource::Open(std::int32_t bitDepth) {
  Close();
  height_ = GetSystemMetrics(SM_CYSCREEN);
  width_ = GetSystemMetrics(SM_CXSCREEN);
  bitDepth_ = bitDepth;
  if (height_ <= 0 || width_ <= 0) return false;
  screenDC_ = ScopedWindowDC(GetDesktopWindow());
  return static_cast<bool>(screenDC_);
}

void GdiScreenSource::Close() {
  band_.reset();
  whole_.reset();
  bandRows_ = 0;
  screenDC_.reset();
  width_ = 0;
  height_ = 0;
}

void GdiScreenSource::SetCaptureLayered(bool on) { rasterOp_ = on ? (SRCCOPY | kCaptureBlt) : SRCCOPY; }

bool GdiScreenSource::EnsureBand() {
  if (conversion_ == Conversion::Gdi) return false;
  if (band_) return true;
  if (bitDepth_ != 16 && bitDepth_ != 24) return false;
  bandRows_ = BandRows(width_);
  band_ = DibSection::Make(width_, bandRows_, 32, DibSection::Rows::TopDown, nullptr, 0, screenDC_);
  return static_cast<bool>(band_);
}

bool GdiScreenSource::EnsureWhole() {
  if (whole_) return true;
  whole_ = DibSection::Make(width_, height_, 32, DibSection::Rows::TopDown, nullptr, 0, screenDC_);
  return static_cast<bool>(whole_);
}

void GdiScreenSource::ReadArea(const DibSection& to, int x, int y, int sx, int sy, int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (!EnsureBand() || !EnsureWhole()) {
    BitBlt(to.dc(), x, y, w, h, screenDC_, sx, sy, rasterOp_);
    GdiFlush();
    return;
  }
  const std::size_t offset = static_cast<std::size_t>(x) * (bitDepth_ / 8);
  BitBlt(whole_.dc(), 0, 0, w, h, screenDC_, sx, sy, rasterOp_);
  GdiFlush();
  for (int i = 0; i < h; ++i) ConvertRow(whole_.Row(i), w, bitDepth_, to.Row(y + i) + offset);
}

void GdiScreenSource::ReadAreaInBands(const DibSection& to, int x, int y, int sx, int sy, int w, int h) {
  if (w <= 0 || h <= 0) return;
  const int band = BandRows(w);
  if (!EnsureBand()) {
    for (int top = 0; top < h; top += band)
      BitBlt(to.dc(), x, y + top, w, std::min(band, h - top), screenDC_, sx, sy + top, rasterOp_);
    GdiFlush();
    return;
  }
  const std::size_t offset = static_cast<std::size_t>(x) * (bitDepth_ / 8);
  for (int top = 0; top < h; top += bandRows_) {
    const int rows = std::min(bandRows_, h - top);
    BitBlt(band_.dc(), 0, 0, w, rows, screenDC_, sx, sy + top, rasterOp_);
    GdiFlush();
    for (int i = 0; i < rows; ++i) ConvertRow(band_.Row(i), w, bitDepth_, to.Row(y + top + i) + offset);
  }
}

int GdiScreenSource::CheapCopyRows(int width) const { return BandRows(width); }

void GdiScreenSource::ReadRows(const DibSection& to, int rowOffset, int phase, int step) {
  const std::int32_t W = width_;
  const std::int32_t H = height_;
  if (!EnsureBand()) {
    for (std::int32_t y = phase; y < H; y += step) BitBlt(to.dc(), 0, rowOffset + y, W, 1, screenDC_, 0, y, rasterOp_);
    GdiFlush();
    return;
  }
  // A band's worth of sampled rows at a time, each read into a row of its own.
  for (std::int32_t first = phase; first < H;) {
    std::int32_t y = first;
    int n = 0;
    for (; y < H && n < bandRows_; y += step, ++n) BitBlt(band_.dc(), 0, n, W, 1, screenDC_, 0, y, rasterOp_);
    GdiFlush();
    for (int i = 0; i < n; ++i) ConvertRow(band_.Row(i), W, bitDepth_, to.Row(rowOffset + first + i * step));
    first = y;
  }
}

ScreenCursor GdiScreenSource::ReadCursor() {
  CURSORINFO ci{};
  ci.cbSize = 20;
  GetCursorInfo(&ci);
  return ScreenCursor{ci.hCursor, ci.ptScreenPos};
}

}  // namespace korv
