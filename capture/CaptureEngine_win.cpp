#include "capture/CaptureEngine_win.h"

#include <cstring>
#include <new>
#include <utility>

#include "capture/CaptureEngineImpl_win.h"
#include "capture/CursorRegions.h"
#include "format/Palettes.h"
#include "capture/SeparatorScan.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/GdiPlusEncoder_win.h"

namespace korv {
namespace {

constexpr DWORD kCaptureBlt = 0x40000000;
constexpr std::int32_t kExtraBlock = 10240;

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

RECT ToRect(const ChangeRect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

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
  // +captureStride.
  const std::uint8_t* bottomRow = captureBits +
                                  static_cast<std::ptrdiff_t>(2 * screenHeight - r.bottom) * captureStride +
                                  ((r.left * bitDepth) >> 3);
  const Bytes fileHeader = MakeRawFileHeader(static_cast<std::uint32_t>(imageSize), bitDepth);
  const Bytes infoHeader = MakeBitmapInfoHeader(static_cast<std::uint16_t>(bitDepth), width, height);
  const SurfaceView surface{captureBits, screenWidth, 2 * screenHeight + 1, captureStride, bitDepth};

  std::int32_t kind = imageFormat;
  if (kind == 3) {
    SeparatorScanner scan;
    scan.Feed(fileHeader.data(), fileHeader.size());
    scan.Feed(infoHeader.data(), infoHeader.size());
    for (std::int32_t i = 0; i < height && !scan.found(); ++i)
      scan.Feed(bottomRow + static_cast<std::ptrdiff_t>(i) * captureStride, rowBytes);
    if (!scan.found()) {
      frameBuffer.AppendRaw(surface, 1, r.left, r.top, r.right, r.bottom);
      return;
    }
    kind = 2;  // lossless, and the decoder takes any kind per region
  }

  const Bytes* palette = PaletteForDepth(bitDepth);
  const std::size_t paletteSize = palette ? palette->size() : 0;
  const std::size_t fileSize = 54 + paletteSize + static_cast<std::size_t>(imageSize);
  const GdiPlusApi& gdip = Gdip();
  Bytes encoded;
  for (int attempt = 0; attempt < 2 && bmpWork && bmpStream && fileSize <= bmpBlockSize; ++attempt) {
    std::uint8_t* p = bmpWork;
    std::memcpy(p, fileHeader.data(), 14);
    std::memcpy(p + 14, infoHeader.data(), 40);
    if (paletteSize) std::memcpy(p + 54, palette->data(), paletteSize);
    std::uint8_t* rows = p + LoadU32(fileHeader.data(), fileHeader.size(), 10);
    for (std::int32_t i = 0; i < height; ++i)
      std::memcpy(rows + static_cast<std::ptrdiff_t>(i) * rowBytes,
                  bottomRow + static_cast<std::ptrdiff_t>(i) * captureStride, rowBytes);

    LARGE_INTEGER zero{};
    bmpStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    GpImage* decoded = nullptr;
    const GpStatus status = gdip.GdipCreateBitmapFromStream(bmpStream.get(), &decoded);
    ScopedGpImage image(decoded);
    bool hasSeparator = false;
    if (status == kGpOk && image &&
        EncodeImage(image, kind == 1 ? EncodedKind::Jpeg : EncodedKind::Png, static_cast<std::int32_t>(quality),
                    encoded)) {
      hasSeparator = ContainsSeparator(encoded.data(), encoded.size());
      if (!hasSeparator) {
        frameBuffer.Append(r.left, r.top, encoded.data(), static_cast<std::int32_t>(encoded.size()));
        return;
      }
    }
    if (!hasSeparator || kind == 2) break;
    kind = 2;
  }
  // The encoder failed: send the region losslessly rather than a broken one.
  frameBuffer.AppendRaw(surface, 1, r.left, r.top, r.right, r.bottom);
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
  if (accelerate && VersionAtLeast6() && CompositionEnabled()) {
    stagingDC.reset(CreateCompatibleDC(screenDC));
    if (!stagingDC) return false;
    const Bytes header =
        MakeBitmapInfoHeader(static_cast<std::uint16_t>(GetDeviceCaps(screenDC, BITSPIXEL)), W, H);
    void* bits = nullptr;
    stagingBitmap.reset(CreateDIBSection(stagingDC, reinterpret_cast<const BITMAPINFO*>(header.data()),
                                         DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!stagingBitmap) return false;
    stagingSelection.reset(stagingDC, stagingBitmap);
  }
  bytesPerColumn = 2 * bitDepth;
  captureStride = DibRowBytes(W, bitDepth);
  captureDC.reset(CreateCompatibleDC(screenDC));
  if (!captureDC) return false;
  Bytes info = MakeBitmapInfoHeader(static_cast<std::uint16_t>(bitDepth), W, 2 * H + 1);
  if (const Bytes* table = PaletteForDepth(bitDepth)) info.insert(info.end(), table->begin(), table->end());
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

  // Without the block, its stream or the encoder identifiers no region
  // could be encoded, so these fail the set-up too.
  bmpBlockSize = static_cast<SIZE_T>(W4) * H + kExtraBlock;
  ScopedGlobal block(GlobalAlloc(GMEM_FIXED, bmpBlockSize));
  if (!block || FAILED(Gdip().CreateStreamOnHGlobal(block, TRUE, bmpStream.put())) || !bmpStream) return false;
  bmpBlock = block.release();  // freed by bmpStream
  bmpWork = static_cast<std::uint8_t*>(GlobalLock(bmpBlock));
  CLSID encoder{};
  if (!bmpWork || !FindEncoderClsid(EncodedKind::Jpeg, encoder) || !FindEncoderClsid(EncodedKind::Png, encoder))
    return false;
  lastRegions.Clear();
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
  screenDC.reset();
  desktopWindow = nullptr;
  palette256.clear();
  palette2.clear();
  palette16.clear();
  frameBuffer = FrameRecordWriter();
  if (bmpBlock && bmpWork) GlobalUnlock(bmpBlock);
  bmpWork = nullptr;
  bmpStream.reset();
  bmpBlock = nullptr;
  bmpBlockSize = 0;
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
    BitBlt(e.captureDC, 0, 1, e.screenWidth, e.screenHeight, e.screenDC, 0, 0, e.rasterOp);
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

bool CaptureEngine::CaptureDeltaFrame(Bytes& out) {
  Impl& e = *impl_;
  EventLockGuard guard(e.lock);
  e.rects.Clear();
  if (!e.ready) return false;
  try {
    const std::int32_t W = e.screenWidth;
    const std::int32_t H = e.screenHeight;
    const std::int32_t phase = e.NextPhase();
    const std::int64_t t0 = Ticks();

    HDC source = e.SelectSourceDC();
    if (source == e.stagingDC) {
      BitBlt(e.stagingDC, 0, 0, W, H, e.screenDC, 0, 0, e.rasterOp);
      GdiFlush();
      ++e.stagingCopies;
    }
    for (std::int32_t y = phase; y < H; y += e.rowStep)
      BitBlt(e.captureDC, 0, H + 1 + y, W, 1, source, 0, y, e.rasterOp);
    GdiFlush();
    const std::int64_t t1 = Ticks();

    const CaptureSurface surface{e.captureBits, W, H, e.captureStride, e.bitDepth};
    FindChanges(surface, phase, e.rowStep, e.rects);
    HCURSOR cursor = nullptr;
    e.ReadCursor(cursor);
    const CursorPoint pos{e.cursorPos.x, e.cursorPos.y};
    const CursorPoint lastPos{e.lastCursorPos.x, e.lastCursorPos.y};
    RemoveContainedRects(e.rects);
    const std::int64_t t2 = Ticks();

    CursorFrame cf;
    cf.lastPos = lastPos;
    cf.lastHandle = reinterpret_cast<std::uintptr_t>(e.lastCursorHandle);
    cf.pos = pos;
    cf.handle = reinterpret_cast<std::uintptr_t>(cursor);
    for (std::int32_t i = 0; i < e.rects.count; ++i) {
      ChangeRect& t = e.rects.entries[i];
      ConvertToPixels(t, W, H);
      if (CursorBoxInside(t, lastPos)) cf.oldCovered = true;
      if (CursorBoxTouches(t, pos)) cf.newTouched = true;
      BitBlt(e.captureDC, t.left, t.top + 1, t.right - t.left, t.bottom - t.top, source, t.left, t.top,
             e.rasterOp);
    }
    GdiFlush();
    const CursorRegions cursorRegions = DecideCursorRegions(cf, W, H, e.bitDepth);

    e.lastRegions = e.rects;
    e.frameBuffer.Start(e.rects.count + (cursorRegions.hasOld ? 1 : 0) + (cursorRegions.hasNew ? 1 : 0));
    for (std::int32_t i = 0; i < e.rects.count; ++i) e.EncodeRect(ToRect(e.rects.entries[i]));

    if (cursorRegions.hasOld) {
      const ChangeRect& o = cursorRegions.old;
      BitBlt(e.captureDC, o.left, o.top + 1, o.right - o.left, o.bottom - o.top, source, o.left, o.top,
             e.rasterOp);
      GdiFlush();
      e.EncodeRect(ToRect(o));
      if (e.lastRegions.count < kMaxRects) e.lastRegions.entries[e.lastRegions.count++] = o;
    }
    if (cursorRegions.hasNew) {
      // Keep what lies under the cursor in the sample area while the cursor
      // is drawn into the reference image, so the reference stays the screen.
      const ChangeRect& n = cursorRegions.now;
      const int w = n.right - n.left;
      const int h = n.bottom - n.top;
      BitBlt(e.captureDC, n.left, n.top + H + 1, w, h, e.captureDC, n.left, n.top + 1, SRCCOPY);
      if (cursor) DrawIcon(e.captureDC, pos.x, pos.y + 1, cursor);
      GdiFlush();
      e.lastCursorPos = e.cursorPos;
      e.lastCursorHandle = cursor;
      e.EncodeRect(ToRect(n));
      BitBlt(e.captureDC, n.left, n.top + 1, w, h, e.captureDC, n.left, n.top + H + 1, SRCCOPY);
      GdiFlush();
      if (e.lastRegions.count < kMaxRects) e.lastRegions.entries[e.lastRegions.count++] = n;
    }
    out = e.frameBuffer.Finish();
    const std::int64_t t3 = Ticks();
    e.ticksSampling = t1 - t0;
    e.ticksComparing = t2 - t1;
    e.ticksEncoding = t3 - t2;
    return true;
  } catch (...) {
    return false;
  }
}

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
