#include "capture/CaptureEngine_win.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "base/Sse2.h"
#include "capture/CaptureEngineImpl_win.h"
#include "capture/CursorRegions.h"
#include "format/Palettes.h"
#include "framework/GdiPlusEncoder_win.h"

namespace korv {
namespace {

constexpr DWORD kCaptureBlt = 0x40000000;
// A copy from the screen costs about what four screen rows of pixels cost,
// besides its own pixels (bench/CaptureEngine_bench_win.cpp, under Wine): up
// to this row step, one copy of the whole screen is cheaper than a copy per
// sampled row.
constexpr std::int32_t kCopyCostInRows = 4;
constexpr std::int32_t kWholeScreenRowStep = 4;
// Under Wine a copy from the screen comes through one X image in a buffer of
// its own; past half a megabyte the C library maps and unmaps that buffer on
// every copy, and its page faults cost more than the pixels: the whole
// 1920x1080 screen costs 20 ms of CPU in one copy and 8 ms in bands of this
// size (of the server's 32-bit pixels).
constexpr std::int64_t kScreenBandBytes = 384 * 1024;

std::int64_t Ticks() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

bool VersionAtLeast6() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = 148;
  if (!GetVersionExA(&info)) return false;
  return info.dwMajorVersion >= 6;
}

std::int32_t NormalBitDepth(std::int32_t d) {
  switch (d) {
    case 1: case 4: case 8: case 16: case 24: case 32: return d;
    default: return 8;
  }
}

// Copying the changed regions one by one costs more than one more copy of
// the whole screen: they cover nearly all of it, or are many.
bool LargeChange(std::int64_t area, std::int32_t regions, std::int32_t width, std::int32_t height) {
  return area / width + static_cast<std::int64_t>(kCopyCostInRows) * regions >= height;
}

Bytes InfoWithPalette(std::int32_t bitDepth, std::int32_t width, std::int32_t height) {
  Bytes info = MakeBitmapInfoHeader(static_cast<std::uint16_t>(bitDepth), width, height);
  if (const Bytes* table = PaletteForDepth(bitDepth)) info.insert(info.end(), table->begin(), table->end());
  return info;
}

// A region the libraries could not encode, through GDI+: a BMP file of its
// rows (each as long as a raw payload's) with the colour table of its depth.
bool GdiPlusEncode(const PixelView& v, std::int32_t format, std::int32_t quality, Bytes& out) {
  const std::int32_t rowBytes = DibRowBytes(v.width, v.bitsPerPixel);
  const std::size_t imageSize = static_cast<std::size_t>(v.height) * rowBytes;
  const Bytes fileHeader = MakeRawFileHeader(static_cast<std::uint32_t>(imageSize), v.bitsPerPixel);
  const Bytes info = InfoWithPalette(v.bitsPerPixel, v.width, v.height);
  Bytes file(fileHeader.size() + info.size() + imageSize);
  std::memcpy(file.data(), fileHeader.data(), fileHeader.size());
  std::memcpy(file.data() + fileHeader.size(), info.data(), info.size());
  std::uint8_t* rows = file.data() + fileHeader.size() + info.size();
  for (std::int32_t i = 0; i < v.height; ++i)
    std::memcpy(rows + static_cast<std::size_t>(i) * rowBytes, v.Row(v.height - 1 - i), rowBytes);
  return EncodeBmpFile(file.data(), file.size(), format == kFormatJpeg ? EncodedKind::Jpeg : EncodedKind::Png,
                       quality, out);
}

int BandRows(int width) {
  return static_cast<int>(std::max<std::int64_t>(1, kScreenBandBytes / (4 * static_cast<std::int64_t>(width))));
}

// A copy from the screen in bands of rows that stay under kScreenBandBytes.
void CopyFromScreen(HDC to, int x, int y, int w, int h, HDC screen, int sx, int sy, DWORD rop) {
  if (w <= 0 || h <= 0) return;
  const int band = BandRows(w);
  for (int top = 0; top < h; top += band) BitBlt(to, x, y + top, w, std::min(band, h - top), screen, sx, sy + top, rop);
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

CaptureEngine::Impl::Impl() {
  encoders = LibraryEncoders();
  encoders.fallback = [this](const PixelView& v, std::int32_t format, std::int32_t quality, Bytes& out) {
    ++fallbackEncodes;
    return GdiPlusEncode(v, format, quality, out);
  };
}

bool CaptureEngine::Impl::CompositionEnabled() const {
  if (compositionOverride) return *compositionOverride;
  if (!dwmLibrary) return false;
  using Fn = HRESULT(WINAPI*)(BOOL*);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(dwmLibrary, "DwmIsCompositionEnabled")));
  if (!fn) return false;
  BOOL on = FALSE;
  fn(&on);
  return on != FALSE;
}

HDC CaptureEngine::Impl::SelectSourceDC() {
  // Without a staging surface (composition came on after Setup) the screen
  // itself is the only source that exists.
  if (accelerate && stagingDC && VersionAtLeast6() && CompositionEnabled()) return stagingDC;
  return screenDC;
}

std::int32_t CaptureEngine::Impl::NextPhase() {
  randomState = randomState * 214013u + 2531011u;
  const std::int32_t value = static_cast<std::int32_t>((randomState >> 16) & 0x7FFF);
  if (forcedPhase >= 0) return forcedPhase <= rowStep ? forcedPhase : rowStep;
  return value % (rowStep + 1);
}

void CaptureEngine::Impl::ReadCursor(HCURSOR& handle) {
  POINT pos{0, 0};
  if (cursorOverride) {
    handle = overrideCursorHandle;
    pos = overrideCursorPos;
  } else {
    CURSORINFO ci{};
    ci.cbSize = 20;
    GetCursorInfo(&ci);
    handle = ci.hCursor;
    pos = ci.ptScreenPos;
  }
  iconInfo = ICONINFO{};
  if (handle && GetIconInfo(handle, &iconInfo)) {
    // Only the hot spot is wanted; the query made copies of both bitmaps.
    ScopedBitmap mask(std::exchange(iconInfo.hbmMask, nullptr));
    ScopedBitmap colour(std::exchange(iconInfo.hbmColor, nullptr));
  }
  cursorPos.x = pos.x - static_cast<LONG>(iconInfo.xHotspot);
  cursorPos.y = pos.y - static_cast<LONG>(iconInfo.yHotspot);
}

void CaptureEngine::Impl::EncodeRect(const RECT& r) {
  const std::int32_t width = r.right - r.left;
  const std::int32_t height = r.bottom - r.top;
  const std::int32_t rowBytes = DibRowBytes(width, bitDepth);
  const std::int64_t imageSize = static_cast<std::int64_t>(height) * rowBytes;
  if (width <= 0 || height <= 0 || imageSize <= 0) return;

  // The region's bottom row in the reference image; rows above follow at
  // +captureStride. The encoders read the rows in place.
  const std::uint8_t* bottomRow = captureBits +
                                  static_cast<std::ptrdiff_t>(2 * screenHeight - r.bottom) * captureStride +
                                  ((r.left * bitDepth) >> 3);
  PixelView view = PixelView::BottomUp(bottomRow, width, height, bitDepth, captureStride);
  SetFixedPalette(view);
  Bytes payload;
  if (EncodeRegionPayload(view, rowBytes, imageFormat, static_cast<std::int32_t>(quality), encoders, payload)) {
    frameBuffer.Append(r.left, r.top, payload.data(), static_cast<std::int32_t>(payload.size()));
    return;
  }
  const SurfaceView surface{captureBits, screenWidth, 2 * screenHeight + 1, captureStride, bitDepth};
  frameBuffer.AppendRaw(surface, 1, r.left, r.top, r.right, r.bottom);
}

bool CaptureEngine::Impl::EnsureStaging() {
  if (stagingDC) return true;
  stagingDC.reset(CreateCompatibleDC(screenDC));
  if (!stagingDC) return false;
  const Bytes info = InfoWithPalette(bitDepth, screenWidth, screenHeight);
  void* bits = nullptr;
  stagingBitmap.reset(CreateDIBSection(stagingDC, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                       &bits, nullptr, 0));
  if (!stagingBitmap || !bits) {
    stagingBitmap.reset();
    stagingDC.reset();
    return false;
  }
  stagingBits = static_cast<std::uint8_t*>(bits);
  stagingSelection.reset(stagingDC, stagingBitmap);
  return true;
}

void CaptureEngine::Impl::CopyWholeScreen() {
  ReadScreen(ScreenTarget{stagingDC, stagingBits, screenHeight}, 0, 0, 0, 0, screenWidth, screenHeight);
  ++stagingCopies;
}

bool CaptureEngine::Impl::EnsureBand() {
  if (bandDC) return true;
  if (bitDepth != 16 && bitDepth != 24) return false;
  bandDC.reset(CreateCompatibleDC(screenDC));
  if (!bandDC) return false;
  bandRows = BandRows(screenWidth);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = screenWidth;
  info.biHeight = -bandRows;  // top-down
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  void* bits = nullptr;
  bandBitmap.reset(CreateDIBSection(bandDC, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                    nullptr, 0));
  if (!bandBitmap || !bits) {
    bandBitmap.reset();
    bandDC.reset();
    return false;
  }
  bandBits = static_cast<std::uint8_t*>(bits);
  bandSelection.reset(bandDC, bandBitmap);
  return true;
}

void CaptureEngine::Impl::ReadScreen(const ScreenTarget& to, int x, int y, int sx, int sy, int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (!screenRead32 || !EnsureBand()) {
    CopyFromScreen(to.dc, x, y, w, h, screenDC, sx, sy, rasterOp);
    GdiFlush();
    return;
  }
  // GDI's own conversion from the screen's 32-bit pixels costs more under
  // Wine than copying them: the pixels come as 32 bits and are converted here.
  const std::size_t bandStride = static_cast<std::size_t>(screenWidth) * 4;
  const std::size_t offset = static_cast<std::size_t>(x) * (bitDepth / 8);
  for (int top = 0; top < h; top += bandRows) {
    const int rows = std::min(bandRows, h - top);
    BitBlt(bandDC, 0, 0, w, rows, screenDC, sx, sy + top, rasterOp);
    GdiFlush();
    for (int i = 0; i < rows; ++i)
      ConvertRow(bandBits + i * bandStride, w, bitDepth,
                 to.bits + static_cast<std::ptrdiff_t>(to.height - 1 - (y + top + i)) * captureStride + offset);
  }
}

void CaptureEngine::Impl::ReadScreenRows(std::int32_t phase) {
  const std::int32_t W = screenWidth;
  const std::int32_t H = screenHeight;
  if (!screenRead32 || !EnsureBand()) {
    for (std::int32_t y = phase; y < H; y += rowStep) BitBlt(captureDC, 0, H + 1 + y, W, 1, screenDC, 0, y, rasterOp);
    GdiFlush();
    return;
  }
  // A band's worth of sampled rows at a time, each read into a row of its own.
  const std::size_t bandStride = static_cast<std::size_t>(W) * 4;
  for (std::int32_t first = phase; first < H;) {
    std::int32_t y = first;
    int n = 0;
    for (; y < H && n < bandRows; y += rowStep, ++n) BitBlt(bandDC, 0, n, W, 1, screenDC, 0, y, rasterOp);
    GdiFlush();
    for (int i = 0; i < n; ++i) {
      const std::int32_t row = H + 1 + first + i * rowStep;
      ConvertRow(bandBits + i * bandStride, W, bitDepth,
                 captureBits + static_cast<std::ptrdiff_t>(2 * H - row) * captureStride);
    }
    first = y;
  }
}

ScreenRead CaptureEngine::Impl::ChooseScreenRead() {
  bool whole = false;
  if (forcedScreenRead) {
    whole = *forcedScreenRead == ScreenRead::WholeScreen;
  } else {
    whole = SelectSourceDC() == stagingDC || rowStep <= kWholeScreenRowStep || lastChangeLarge;
  }
  return whole && EnsureStaging() ? ScreenRead::WholeScreen : ScreenRead::Rows;
}

void CaptureEngine::Impl::RefreshReference(const ChangeRect& t, ScreenRead read) {
  const int w = t.right - t.left;
  const int h = t.bottom - t.top;
  if (w <= 0 || h <= 0) return;
  if (read == ScreenRead::Rows) {
    ReadScreen(ScreenTarget{captureDC, captureBits, 2 * screenHeight + 1}, t.left, t.top + 1, t.left, t.top, w, h);
    return;
  }
  const std::int64_t firstBit = static_cast<std::int64_t>(t.left) * bitDepth;
  const std::int64_t endBit = static_cast<std::int64_t>(t.right) * bitDepth;
  if (firstBit % 8 != 0) {
    // Not on a byte boundary (the regions of a frame always are): GDI keeps
    // the pixels beside it.
    BitBlt(captureDC, t.left, t.top + 1, w, h, stagingDC, t.left, t.top, SRCCOPY);
    GdiFlush();
    return;
  }
  const std::size_t from = static_cast<std::size_t>(firstBit / 8);
  const std::size_t bytes = static_cast<std::size_t>(endBit / 8) - from;
  // A last byte shared with the pixels to the right: only its high bits
  // belong to the region.
  const int restBits = static_cast<int>(endBit % 8);
  const std::uint8_t keep = static_cast<std::uint8_t>(0xFF >> restBits);
  for (std::int32_t y = t.top; y < t.bottom; ++y) {
    std::uint8_t* to = captureBits + static_cast<std::ptrdiff_t>(2 * screenHeight - 1 - y) * captureStride + from;
    const std::uint8_t* source = stagingBits + static_cast<std::ptrdiff_t>(screenHeight - 1 - y) * captureStride + from;
    std::memcpy(to, source, bytes);
    if (restBits) to[bytes] = static_cast<std::uint8_t>((to[bytes] & keep) | (source[bytes] & ~keep));
  }
}

bool CaptureEngine::Impl::AcquireResources(std::int32_t requestedRowStep) {
  screenHeight = GetSystemMetrics(SM_CYSCREEN);
  screenWidth = GetSystemMetrics(SM_CXSCREEN);
  if (screenHeight <= 0 || screenWidth <= 0) return false;
  desktopWindow = GetDesktopWindow();
  screenDC = ScopedWindowDC(desktopWindow);
  if (!screenDC) return false;
  const std::int32_t W = screenWidth;
  const std::int32_t H = screenHeight;
  bytesPerColumn = 2 * bitDepth;
  captureStride = DibRowBytes(W, bitDepth);
  if (accelerate && VersionAtLeast6() && CompositionEnabled() && !EnsureStaging()) return false;
  captureDC.reset(CreateCompatibleDC(screenDC));
  if (!captureDC) return false;
  const Bytes info = InfoWithPalette(bitDepth, W, 2 * H + 1);
  void* bits = nullptr;
  captureBitmap.reset(CreateDIBSection(captureDC, reinterpret_cast<const BITMAPINFO*>(info.data()),
                                       DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!captureBitmap || !bits) return false;
  captureBits = static_cast<std::uint8_t*>(bits);
  captureSelection.reset(captureDC, captureBitmap);
  rowStep = (requestedRowStep >= 1 && requestedRowStep <= 30) ? requestedRowStep : 15;

  const std::int32_t W4 = DibRowBytes(W, 32);
  frameBuffer = FrameRecordWriter(static_cast<std::size_t>(W4) * H * 2);
  bandBytes = rowStep * captureStride;
  lastRegions.Clear();
  lastChangeLarge = false;
  return true;
}

void CaptureEngine::Impl::ReleaseResources() {
  ready = false;
  // Each bitmap leaves its DC before either is deleted.
  captureSelection.reset();
  captureBitmap.reset();
  captureDC.reset();
  captureBits = nullptr;
  stagingSelection.reset();
  stagingBitmap.reset();
  stagingDC.reset();
  stagingBits = nullptr;
  bandSelection.reset();
  bandBitmap.reset();
  bandDC.reset();
  bandBits = nullptr;
  bandRows = 0;
  screenDC.reset();
  desktopWindow = nullptr;
  palette256.clear();
  palette2.clear();
  palette16.clear();
  frameBuffer = FrameRecordWriter();
  rects.Clear();
  screenWidth = 0;
  screenHeight = 0;
}

CaptureEngine::CaptureEngine() : impl_(std::make_unique<Impl>()) {
  // Capturing needs the interactive window station even when started from a
  // service-like context. The station stays the process's, so it is kept open.
  if (HWINSTA station = OpenWindowStationW(L"WinSta0", TRUE, 0x37F)) SetProcessWindowStation(station);
}

CaptureEngine::~CaptureEngine() {
  if (impl_ && impl_->lock) Destroy();
}

void CaptureEngine::Destroy() {
  Release();
  impl_->pipeline.Stop();
  impl_->lock.Close();
}

bool CaptureEngine::ready() const { return impl_->ready; }

bool CaptureEngine::Setup(std::int32_t bitDepth, std::int32_t rowStep, bool captureLayered,
                          bool accelerate, std::int32_t quality, std::int32_t imageFormat) {
  Impl& e = *impl_;
  EventLockGuard guard(e.lock);
  if (e.ready) return false;
  try {
    e.quality = (quality >= 0 && quality <= 100) ? static_cast<ULONG>(quality) : 30;
    e.imageFormat = (imageFormat >= 1 && imageFormat <= 3) ? imageFormat : 1;
    e.bitDepth = NormalBitDepth(bitDepth);
    e.palette256 = Palette256();
    e.palette2 = Palette2();
    e.palette16 = Palette16();
    e.accelerate = accelerate;
    e.randomState = 8888;
    e.rasterOp = captureLayered ? (SRCCOPY | kCaptureBlt) : SRCCOPY;
    if (e.AcquireResources(rowStep)) {
      e.ready = true;
      return true;
    }
  } catch (...) {
  }
  e.ReleaseResources();
  return false;
}

void CaptureEngine::Release() {
  Impl& e = *impl_;
  if (!e.ready) return;
  EventLockGuard guard(e.lock);
  e.ReleaseResources();
}

bool CaptureEngine::CaptureKeyFrame(Bytes& out) {
  Impl& e = *impl_;
  EventLockGuard guard(e.lock);
  if (!e.ready) return false;
  try {
    HCURSOR cursor = nullptr;
    e.ReadCursor(cursor);
    e.ReadScreen(Impl::ScreenTarget{e.captureDC, e.captureBits, 2 * e.screenHeight + 1}, 0, 1, 0, 0, e.screenWidth,
                 e.screenHeight);
    if (cursor) DrawIcon(e.captureDC, e.cursorPos.x, e.cursorPos.y + 1, cursor);
    GdiFlush();
    e.frameBuffer.Start(1);
    e.EncodeRect(RECT{0, 0, e.screenWidth, e.screenHeight});
    out = e.frameBuffer.Finish();
    return true;
  } catch (...) {
    return false;
  }
}

bool CaptureEngine::Impl::CaptureDeltaJob(FrameJob& job) {
  if (onDeltaFrame) onDeltaFrame();
  EventLockGuard guard(lock);
  job.Clear();
  rects.Clear();
  if (!ready) return false;
  try {
    const std::int32_t W = screenWidth;
    const std::int32_t H = screenHeight;
    const std::int32_t phase = NextPhase();
    const std::int64_t t0 = Ticks();

    ScreenRead read = ChooseScreenRead();
    if (read == ScreenRead::WholeScreen) {
      CopyWholeScreen();
    } else {
      ReadScreenRows(phase);
    }
    const std::int64_t t1 = Ticks();

    const CaptureSurface surface{captureBits, W, H, captureStride, bitDepth};
    if (read == ScreenRead::WholeScreen)
      FindChanges(surface, ScreenRows{stagingBits, H, captureStride}, phase, rowStep, rects);
    else
      FindChanges(surface, phase, rowStep, rects);
    HCURSOR cursor = nullptr;
    ReadCursor(cursor);
    const CursorPoint pos{cursorPos.x, cursorPos.y};
    const CursorPoint lastPos{lastCursorPos.x, lastCursorPos.y};
    RemoveContainedRects(rects);
    const std::int64_t t2 = Ticks();

    CursorFrame cf;
    cf.lastPos = lastPos;
    cf.lastHandle = reinterpret_cast<std::uintptr_t>(lastCursorHandle);
    cf.pos = pos;
    cf.handle = reinterpret_cast<std::uintptr_t>(cursor);
    std::int64_t area = 0;
    for (std::int32_t i = 0; i < rects.count; ++i) {
      ChangeRect& t = rects.entries[i];
      ConvertToPixels(t, W, H);
      if (CursorBoxInside(t, lastPos)) cf.oldCovered = true;
      if (CursorBoxTouches(t, pos)) cf.newTouched = true;
      area += static_cast<std::int64_t>(t.right - t.left) * (t.bottom - t.top);
    }
    lastChangeLarge = LargeChange(area, rects.count, W, H);
    if (read == ScreenRead::Rows && lastChangeLarge && !forcedScreenRead && EnsureStaging()) {
      CopyWholeScreen();
      read = ScreenRead::WholeScreen;
    }
    lastScreenRead = read;
    for (std::int32_t i = 0; i < rects.count; ++i) RefreshReference(rects.entries[i], read);
    GdiFlush();
    const CursorRegions cursorRegions = DecideCursorRegions(cf, W, H, bitDepth);

    lastRegions = rects;
    const SurfaceView view{captureBits, W, 2 * H + 1, captureStride, bitDepth};
    job.Start(bitDepth, imageFormat, static_cast<std::int32_t>(quality),
              rects.count + (cursorRegions.hasOld ? 1 : 0) + (cursorRegions.hasNew ? 1 : 0));
    for (std::int32_t i = 0; i < rects.count; ++i) job.AddRegion(view, 1, rects.entries[i]);

    if (cursorRegions.hasOld) {
      const ChangeRect& o = cursorRegions.old;
      RefreshReference(o, read);
      GdiFlush();
      job.AddRegion(view, 1, o);
      if (lastRegions.count < kMaxRects) lastRegions.entries[lastRegions.count++] = o;
    }
    if (cursorRegions.hasNew) {
      // Keep what lies under the cursor in the sample area while the cursor
      // is drawn into the reference image, so the reference stays the screen.
      const ChangeRect& n = cursorRegions.now;
      const int w = n.right - n.left;
      const int h = n.bottom - n.top;
      BitBlt(captureDC, n.left, n.top + H + 1, w, h, captureDC, n.left, n.top + 1, SRCCOPY);
      if (cursor) DrawIcon(captureDC, pos.x, pos.y + 1, cursor);
      GdiFlush();
      lastCursorPos = cursorPos;
      lastCursorHandle = cursor;
      job.AddRegion(view, 1, n);
      BitBlt(captureDC, n.left, n.top + 1, w, h, captureDC, n.left, n.top + H + 1, SRCCOPY);
      GdiFlush();
      if (lastRegions.count < kMaxRects) lastRegions.entries[lastRegions.count++] = n;
    }
    const std::int64_t t3 = Ticks();
    ticksSampling = t1 - t0;
    ticksComparing = t2 - t1;
    ticksCopying = t3 - t2;
    ticksEncoding = 0;
    return true;
  } catch (...) {
    job.Clear();
    return false;
  }
}

bool CaptureEngine::CaptureDeltaFrame(Bytes& out) {
  Impl& e = *impl_;
  if (!e.CaptureDeltaJob(e.syncJob)) return false;
  const std::int64_t t = Ticks();
  try {
    e.pipeline.EncodeNow(e.syncJob);
  } catch (...) {
    return false;
  }
  e.ticksEncoding = Ticks() - t;
  out.swap(e.syncJob.record);
  return true;
}

bool CaptureEngine::QueueDeltaFrame() {
  Impl& e = *impl_;
  if (e.pipeline.Full()) return false;
  try {
    std::unique_ptr<FrameJob> job = e.pipeline.TakeJob();
    e.CaptureDeltaJob(*job);  // not set up: the job goes as no record
    e.pipeline.Submit(std::move(job));
    return true;
  } catch (...) {
    return false;
  }
}

void CaptureEngine::TakeQueuedFrames(const std::function<void(const Bytes& record)>& sink, bool wait) {
  impl_->pipeline.Collect(sink, wait);
}

std::size_t CaptureEngine::framesInFlight() const { return impl_->pipeline.inFlight(); }

void CaptureEngine::SetCaptureLayered(bool flag) {
  impl_->rasterOp = flag ? (SRCCOPY | kCaptureBlt) : SRCCOPY;
}

void CaptureEngine::SetQuality(std::int32_t quality) {
  impl_->quality = (quality >= 0 && quality <= 100) ? static_cast<ULONG>(quality) : 30;
}

void CaptureEngine::SetImageFormat(std::int32_t kind) {
  if (kind >= 1 && kind <= 3) impl_->imageFormat = kind;
}

}  // namespace korv
