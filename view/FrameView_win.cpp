#include "view/FrameView_win.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "codec/DecodedPicture.h"
#include "codec/PictureSize.h"
#include "format/BitmapHeader.h"
#include "format/FrameRecordReader.h"
#include "format/Palettes.h"
#include "format/PictureHeader.h"
#include "framework/Subclass_win.h"
#include "view/BgrSurface.h"
#include "view/FrameScaler.h"
#include "view/FrameViewImpl_win.h"

namespace korv {
namespace {

using Impl = FrameView::Impl;

DibSection MakeDib24(HDC dc, std::int32_t width, std::int32_t height) {
  return DibSection::Make(width, height, 24, DibSection::Rows::BottomUp, nullptr, 0, dc);
}

void CanvasSize(HWND canvas, std::int32_t& w, std::int32_t& h) {
  RECT r{};
  GetWindowRect(canvas, &r);
  w = r.right - r.left;
  h = r.bottom - r.top;
}

BgrSurface FrameSurface(const Impl& v) { return BgrSurface::BottomUpDib(v.frame.bits(), v.frameWidth, v.frameHeight); }
BgrSurface ScaledSurface(const Impl& v) {
  return BgrSurface::BottomUpDib(v.scaled.bits(), v.scaled.width(), v.scaled.height());
}

// Recomputes the scaled pixels that the frame's `changed` pixels reach and
// returns them. Pending GDI drawing must have reached both bitmaps.
PixelRect UpdateScaled(Impl& v, const PixelRect& changed) {
  if (!v.scaled.bits()) return {};
  v.scaler.Configure(v.frameWidth, v.frameHeight, v.scaled.width(), v.scaled.height(),
                     FilterForInterpolationMode(v.interpolationMode));
  return v.scaler.Update(FrameSurface(v), ScaledSurface(v), changed);
}

// The device contexts and bitmaps of an attachment, for Detach and a failed
// Attach. The GDI+ surfaces drawing on them must be gone already.
void ReleaseSurfaces(Impl& v) {
  v.windowDC.reset();
  v.frame.reset();
  v.scaled.reset();
}

Bytes ExportFrame(Impl& v) {
  if (!v.attached || !v.frame.bits()) return {};
  GdiFlush();  // pending GDI drawing must reach frameBits first
  const std::int64_t rowBytes = DibRowBytes(v.frameWidth, 24);
  const std::size_t pixels = static_cast<std::size_t>(rowBytes * v.frameHeight);
  Bytes out;
  out.reserve(54 + pixels);
  out.push_back('B');
  out.push_back('M');
  PutU32(out, static_cast<std::uint32_t>(pixels + 54));
  PutU16(out, 0);
  PutU16(out, 0);
  PutU32(out, 54);
  const Bytes info = MakeBitmapInfoHeader(24, v.frameWidth, v.frameHeight);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), v.frame.bits(), v.frame.bits() + pixels);
  return out;
}

// Replaces the scaled bitmap by a w x h one holding the whole frame scaled.
// Making the bitmap is tried kScaledRebuildAttempts times; when it still
// fails the view shows black until the next resize or SetStretch. Lock held.
void RebuildScaled(Impl& v, std::int32_t w, std::int32_t h) {
  v.scaledComplete = false;
  v.prepared.clear();
  v.image.Dispose();
  v.scaled.reset();
  if (w <= 0 || h <= 0) return;

  for (int i = 0; i < kScaledRebuildAttempts && !v.scaled; ++i) v.scaled = MakeDib24(v.windowDC, w, h);
  if (!v.scaled) return;
  GdiFlush();
  try {
    v.scaledComplete = !UpdateScaled(v, {0, 0, v.frameWidth, v.frameHeight}).Empty();
  } catch (const std::bad_alloc&) {
    v.scaledComplete = false;
  }
}

void PaintCanvas(Impl& v, HWND window) {
  PAINTSTRUCT ps{};
  BeginPaint(window, &ps);
  const RECT& r = ps.rcPaint;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  // The copy goes to windowDC, as every other copy of the view does.
  if (!v.stretch) {
    BitBlt(v.windowDC, r.left, r.top, w, h, v.frame.dc(), r.left, r.top, SRCCOPY);
  } else if (v.scaled) {
    BitBlt(v.windowDC, r.left, r.top, w, h, v.scaled.dc(), r.left, r.top, SRCCOPY);
  } else {
    PatBlt(v.windowDC, r.left, r.top, w, h, BLACKNESS);
  }
  GdiFlush();
  EndPaint(window, &ps);
}

void Detach(Impl& v);

LRESULT CanvasProc(Impl& v, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && v.attached) {
    EventLockGuard lock(v.lock);
    PaintCanvas(v, window);
    return 0;
  }
  if (message == WM_WINDOWPOSCHANGED && v.stretch && v.attached) {
    bool rebuilt = false;
    {
      EventLockGuard lock(v.lock);
      std::int32_t w = 0, h = 0;
      CanvasSize(v.canvas, w, h);
      // A move or a z-order change keeps the scaled picture; only a new size,
      // or a picture missing after a failed rebuild, needs a new one.
      if (w != 0 && h != 0 && (!v.scaledComplete || w != v.scaled.width() || h != v.scaled.height())) {
        RebuildScaled(v, w, h);
        rebuilt = true;
      }
      GdiFlush();
    }
    // The canvas's class has no redraw styles: without this a shrunk canvas
    // would keep showing the picture at the old scale.
    if (rebuilt) InvalidateRect(v.canvas, nullptr, FALSE);
  }
  const LRESULT result = CallPreviousProc(v.previousProc, window, message, wParam, lParam);
  // The canvas is going away: its device context may be handed to another
  // window next, so the view lets go of it now rather than draw into it later.
  if (message == WM_NCDESTROY && v.attached && window == v.canvas) Detach(v);
  return result;
}

// Slot 2 of the table: called by the method stub with the address of a stack
// word holding the view, then the window procedure's four arguments.
LRESULT CALLBACK CanvasProcOperation(Impl* const* self, HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  try {
    return CanvasProc(**self, window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

// Only CanvasProc is reached through the table; the other operations are the
// class's methods.
void* const kViewOperations[] = {
    nullptr,  // teardown: the destructor
    nullptr,  // member copy: views are never copied
    reinterpret_cast<void*>(&CanvasProcOperation),
};

constexpr int kCanvasProcOperation = 3;  // 1-based
constexpr std::int32_t kInterpolationNearestNeighbor = 5;

void Detach(Impl& v) {
  if (!v.attached) return;
  EventLockGuard lock(v.lock);
  v.attached = false;
  // The drawing surfaces go before the device contexts they draw on.
  v.imageAttributes.Dispose();
  v.frameGraphics.Delete();
  if (IsWindow(v.canvas)) {
    RestoreWindowProc(v.canvas, v.previousProc);
  }
  ReleaseSurfaces(v);
  v.canvas = nullptr;
  v.frameWidth = 0;
  v.frameHeight = 0;
  v.scaledComplete = false;
}

bool Attach(Impl& v, HWND canvas, std::int32_t width, std::int32_t height, bool stretch,
            std::int32_t mode) {
  if (v.attached) return false;
  if (!canvas || !IsWindow(canvas)) return false;
  v.interpolationMode = mode;
  v.procStub = MakeMethodStub(&v, kCanvasProcOperation, 4, false, false);
  // Without the return block a stub would return to address 0.
  if (v.procStub.empty()) return false;
  v.canvas = canvas;
  v.frameWidth = width;
  v.frameHeight = height;
  v.stretch = stretch;
  // A negative height would make a top-down section that frameBits readers
  // and the exported bitmap do not expect.
  if (width <= 0 || height <= 0) return false;
  v.windowDC = ScopedWindowDC(canvas);
  if (!v.windowDC) return false;

  auto fail = [&v] {
    ReleaseSurfaces(v);
    return false;
  };

  v.frame = MakeDib24(v.windowDC, width, height);
  if (!v.frame) return fail();
  if (stretch) {
    std::int32_t w = 0, h = 0;
    CanvasSize(canvas, w, h);
    // A canvas without area gets its scaled bitmap at the first resize.
    if (w > 0 && h > 0) {
      v.scaled = MakeDib24(v.windowDC, w, h);
      if (!v.scaled) return fail();
      v.scaledComplete = true;  // black, like the new frame bitmap
    }
  }

  if (!InstallWindowProc(canvas, reinterpret_cast<WNDPROC>(v.procStub.address()), v.previousProc)) return fail();
  v.attached = true;

  v.imageAttributes.Create();
  v.frameGraphics.CreateFromDC(v.frame.dc());
  // Region pictures land one pixel on one pixel; without interpolation GDI+
  // copies instead of resampling (Wine's gdiplus: 150 ms instead of 1.3 s for
  // a full-screen PNG).
  v.frameGraphics.SetInterpolationMode(kInterpolationNearestNeighbor);
  v.palette256 = Palette256();
  v.palette2 = Palette2();
  v.palette16 = Palette16();
  return true;
}

// Copies an area to the same place on the canvas, clipped to the source
// bitmap: the canvas outside the picture is never written from undefined
// source pixels.
void CopyClipped(HDC dst, HDC src, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                 std::int32_t srcW, std::int32_t srcH) {
  const std::int64_t left = x < 0 ? 0 : x;
  const std::int64_t top = y < 0 ? 0 : y;
  const std::int64_t right = x + w > srcW ? srcW : x + w;
  const std::int64_t bottom = y + h > srcH ? srcH : y + h;
  if (right <= left || bottom <= top) return;
  BitBlt(dst, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
         static_cast<int>(bottom - top), src, static_cast<int>(left), static_cast<int>(top), SRCCOPY);
}

PixelRect ClipToFrame(const Impl& v, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  PixelRect r;
  r.left = static_cast<std::int32_t>(std::clamp<std::int64_t>(x, 0, v.frameWidth));
  r.top = static_cast<std::int32_t>(std::clamp<std::int64_t>(y, 0, v.frameHeight));
  r.right = static_cast<std::int32_t>(std::clamp<std::int64_t>(x + w, 0, v.frameWidth));
  r.bottom = static_cast<std::int32_t>(std::clamp<std::int64_t>(y + h, 0, v.frameHeight));
  return r;
}

// A PNG or JPEG payload decoded by the libraries, written into the frame
// bitmap's memory. False when they refuse it.
bool DrawDecoded(Impl& v, const RecordRegion& region, PixelRect& drawn) {
  if (!v.libraryDecoding) return false;
  const bool decoded = DecodePicture(region.payload, region.payloadSize, v.decoded);
  if (decoded) {
    GdiFlush();  // earlier GDI drawing must land before these writes
    drawn = DrawPicture(FrameSurface(v), v.decoded, region.x, region.y);
  }
  // A buffer beyond what a full frame needs came from an oversized or
  // hostile picture; it is not kept.
  const std::size_t frameBytes = static_cast<std::size_t>(v.frameWidth) * v.frameHeight * 4;
  if (v.decoded.pixels.capacity() > frameBytes) Bytes().swap(v.decoded.pixels);
  return decoded;
}

// Every other payload, and those the libraries refuse: loaded by GDI+ and
// drawn at its own pixel size. False when GDI+ cannot load it either.
bool DrawWithGdiPlus(Impl& v, const RecordRegion& region, PixelRect& drawn) {
  const Bytes payload = CompletePayload(region.payload, region.payloadSize);
  if (!PayloadFitsItsBytes(payload)) return false;
  bool loaded = false;
  for (int i = 0; i < kRegionLoadAttempts && !loaded; ++i) loaded = v.image.LoadFromBytes(payload);
  if (!loaded) return false;
  const auto w = static_cast<std::int32_t>(v.image.GetWidth());
  const auto h = static_cast<std::int32_t>(v.image.GetHeight());
  v.frameGraphics.DrawImageRectI(v.image, region.x, region.y, w, h);
  GdiFlush();
  drawn = ClipToFrame(v, region.x, region.y, w, h);
  return true;
}

// Decodes a region into the frame bitmap; false when nothing of it shows.
bool DrawToFrame(Impl& v, const RecordRegion& region, PixelRect& drawn) {
  v.image.Dispose();
  if (region.payloadSize == 0) return false;
  // A picture with more pixels than the frame is refused before a decoder
  // allocates for it: it could only show clipped anyway.
  std::int64_t pw = 0, ph = 0;
  if (DeclaredPictureSize(region.payload, region.payloadSize, pw, ph) &&
      !RegionPictureFits(pw, ph, v.frameWidth, v.frameHeight)) {
    return false;
  }
  // A picture that would not load draws nothing.
  if (!DrawDecoded(v, region, drawn) && !DrawWithGdiPlus(v, region, drawn)) return false;
  return !drawn.Empty();
}

// Brings the scaled bitmap up to the frame's `drawn` pixels and returns the
// canvas area to copy for them; empty in 1:1 mode, where the frame itself is
// copied.
PixelRect ScaleDrawn(Impl& v, const PixelRect& drawn) {
  if (!v.stretch || !v.scaled.bits()) return {};
  const std::int32_t w = drawn.right - drawn.left, h = drawn.bottom - drawn.top;
  PixelRect shown = UpdateScaled(v, drawn);
  // The copy also takes in the region's own scaled area widened by 10 pixels.
  const double sx = static_cast<double>(v.scaled.width()) / v.frameWidth;
  const double sy = static_cast<double>(v.scaled.height()) / v.frameHeight;
  PixelRect covered;
  covered.left = static_cast<std::int32_t>(sx * drawn.left);
  covered.top = static_cast<std::int32_t>(sy * drawn.top);
  covered.right = covered.left + static_cast<std::int32_t>(sx * w + 10);
  covered.bottom = covered.top + static_cast<std::int32_t>(sy * h + 10);
  if (shown.Empty()) shown = covered;
  return {std::min(shown.left, covered.left), std::min(shown.top, covered.top), std::max(shown.right, covered.right),
          std::max(shown.bottom, covered.bottom)};
}

void CopyToCanvas(Impl& v, const PixelRect& drawn, const PixelRect& shown) {
  if (!v.stretch) {
    CopyClipped(v.windowDC, v.frame.dc(), drawn.left, drawn.top, drawn.right - drawn.left, drawn.bottom - drawn.top,
                v.frameWidth, v.frameHeight);
  } else if (v.scaled.bits()) {
    CopyClipped(v.windowDC, v.scaled.dc(), shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top,
                v.scaled.width(), v.scaled.height());
  }
}

void DrawRegion(Impl& v, const RecordRegion& region) {
  PixelRect drawn;
  if (!DrawToFrame(v, region, drawn)) return;
  CopyToCanvas(v, drawn, ScaleDrawn(v, drawn));
  GdiFlush();
}

void ShowFrame(Impl& v, const std::uint8_t* record, std::size_t size) {
  if (!v.attached || !record || size <= 9) return;
  EventLockGuard lock(v.lock);
  if (!v.attached) return;  // detached while this thread waited
  v.prepared.clear();
  const ParsedRecord parsed = ParseFrameRecord(record, size);
  for (const RecordRegion& region : parsed.regions) {
    try {
      DrawRegion(v, region);
    } catch (const std::bad_alloc&) {
      // A region too large to complete is skipped; the next one follows.
    }
  }
}

// Everything of ShowFrame but the copies to the canvas, which ShowPrepared
// makes. Only while stretched: the canvas shows the scaled bitmap, which a
// repaint before then may show early, and the frame bitmap is not on screen.
bool PrepareFrame(Impl& v, const std::uint8_t* record, std::size_t size) {
  if (!v.attached || !v.stretch || !record || size <= 9) return false;
  EventLockGuard lock(v.lock);
  if (!v.attached || !v.stretch || !v.scaled.bits()) return false;
  v.prepared.clear();
  const ParsedRecord parsed = ParseFrameRecord(record, size);
  for (const RecordRegion& region : parsed.regions) {
    try {
      PixelRect drawn;
      if (!DrawToFrame(v, region, drawn)) continue;
      v.prepared.push_back(ScaleDrawn(v, drawn));
    } catch (const std::bad_alloc&) {
    }
  }
  GdiFlush();
  return true;
}

void ShowPrepared(Impl& v) {
  EventLockGuard lock(v.lock);
  // A resize since has scaled and painted the whole frame again.
  if (!v.attached || !v.stretch || !v.scaled.bits()) return v.prepared.clear();
  for (const PixelRect& shown : v.prepared) CopyToCanvas(v, {}, shown);
  v.prepared.clear();
  GdiFlush();
}

void SetStretch(Impl& v, bool flag) {
  // Not attached: only the flag; there is nothing to draw yet.
  if (!v.attached) {
    v.stretch = flag;
    return;
  }
  // Taken in both directions: another thread may be drawing a record.
  EventLockGuard lock(v.lock);
  v.stretch = flag;
  if (flag) {
    std::int32_t w = 0, h = 0;
    CanvasSize(v.canvas, w, h);
    RebuildScaled(v, w, h);
    if (v.scaled) BitBlt(v.windowDC, 0, 0, w, h, v.scaled.dc(), 0, 0, SRCCOPY);
  } else {
    BitBlt(v.windowDC, 0, 0, v.frameWidth, v.frameHeight, v.frame.dc(), 0, 0, SRCCOPY);
  }
  GdiFlush();
}

}  // namespace

FrameView::FrameView() : FrameView(Options{}) {}

FrameView::FrameView(const Options& options) : impl_(std::make_unique<Impl>()) {
  impl_->operations = kViewOperations;
  impl_->libraryDecoding = options.libraryDecoding;
}

FrameView::~FrameView() { Destroy(); }

void FrameView::Destroy() {
  Impl& v = *impl_;
  // Freeing the stub under a live canvas would leave it a dangling procedure.
  if (v.attached) korv::Detach(v);
  v.lock.Close();
  v.procStub.Free();
  v.imageAttributes.Dispose();
  v.palette256.clear();
  v.palette2.clear();
  v.palette16.clear();
  v.frameGraphics.Delete();
  v.image.Dispose();
  v.image.memoryStream().Close();
}

bool FrameView::Attach(HWND canvas, std::int32_t width, std::int32_t height, bool stretch, std::int32_t,
                       std::int32_t interpolationMode, std::int32_t) {
  try {
    return korv::Attach(*impl_, canvas, width, height, stretch, interpolationMode);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void FrameView::Detach() { korv::Detach(*impl_); }

void FrameView::ShowFrame(const std::uint8_t* record, std::size_t size) {
  try {
    korv::ShowFrame(*impl_, record, size);
  } catch (const std::bad_alloc&) {
  }
}

bool FrameView::PrepareFrame(const std::uint8_t* record, std::size_t size) {
  try {
    return korv::PrepareFrame(*impl_, record, size);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void FrameView::ShowPrepared() { korv::ShowPrepared(*impl_); }

void FrameView::SetStretch(bool flag) { korv::SetStretch(*impl_, flag); }

Bytes FrameView::ExportBitmap() {
  try {
    return ExportFrame(*impl_);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

void FrameView::SetInterpolation(std::int32_t mode) {
  if (mode >= -1 && mode <= 7) impl_->interpolationMode = mode;
}

bool FrameView::attached() const { return impl_->attached; }
HANDLE FrameView::lock() const { return impl_->lock.handle(); }
HDC FrameView::frameDC() const { return impl_->frame.dc(); }
HBITMAP FrameView::frameBitmap() const { return impl_->frame.bitmap(); }
const std::uint8_t* FrameView::frameBits() const { return impl_->frame.bits(); }
std::int32_t FrameView::frameWidth() const { return impl_->frameWidth; }
std::int32_t FrameView::frameHeight() const { return impl_->frameHeight; }

FrameView::Probe FrameView::probe() const {
  const Impl& v = *impl_;
  Probe p;
  p.canvasProc = v.procStub.address();
  p.canvas = v.canvas;
  p.stretch = v.stretch;
  p.interpolationMode = v.interpolationMode;
  p.windowDC = v.windowDC;
  p.frameDC = v.frame.dc();
  p.scaledDC = v.scaled.dc();
  p.scaledBitmap = v.scaled.bitmap();
  p.scaledBits = v.scaled.bits();
  p.scaledWidth = v.scaled.width();
  p.scaledHeight = v.scaled.height();
  p.scaledComplete = v.scaledComplete;
  p.decodedCapacity = v.decoded.pixels.capacity();
  return p;
}

}  // namespace korv
