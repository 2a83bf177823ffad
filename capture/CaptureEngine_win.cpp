#include "capture/CaptureEngine_win.h"

#include <utility>

#include "capture/CaptureEngineImpl_win.h"
#include "capture/GdiScreenSource_win.h"
#include "format/Palettes.h"
#include "framework/GdiPlusApi_win.h"

namespace korv {
namespace {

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

DWORD RasterOp(bool captureLayered) { return captureLayered ? (SRCCOPY | kCaptureBlt) : SRCCOPY; }

}  // namespace

Bytes InfoWithPalette(std::int32_t bitDepth, std::int32_t width, std::int32_t height) {
  Bytes info = MakeBitmapInfoHeader(static_cast<std::uint16_t>(bitDepth), width, height);
  if (const Bytes* table = PaletteForDepth(bitDepth)) info.insert(info.end(), table->begin(), table->end());
  return info;
}

CaptureEngine::Impl::Impl(Options o) : options(std::move(o)) {
  screen = options.screen ? std::move(options.screen) : std::make_unique<GdiScreenSource>();
  encoders = options.encoders;
  encoders.fallback = [this](const PixelView& v, std::int32_t format, std::int32_t quality, Bytes& out) {
    ++fallbackEncodes;
    return GdiPlusEncode(v, format, quality, out);
  };
}

bool CaptureEngine::Impl::CompositionEnabled() const {
  if (options.composition) return *options.composition;
  if (!dwmLibrary) return false;
  using Fn = HRESULT(WINAPI*)(BOOL*);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(dwmLibrary, "DwmIsCompositionEnabled")));
  if (!fn) return false;
  BOOL on = FALSE;
  fn(&on);
  return on != FALSE;
}

bool CaptureEngine::Impl::CompositionApplies() const {
  return accelerate && VersionAtLeast6() && CompositionEnabled();
}

void CaptureEngine::Impl::ReadCursor(HCURSOR& handle) {
  const ScreenCursor c = options.cursor ? options.cursor() : screen->ReadCursor();
  handle = c.handle;
  iconInfo = ICONINFO{};
  if (handle && GetIconInfo(handle, &iconInfo)) {
    // Only the hot spot is wanted; the query made copies of both bitmaps.
    ScopedBitmap mask(std::exchange(iconInfo.hbmMask, nullptr));
    ScopedBitmap colour(std::exchange(iconInfo.hbmColor, nullptr));
  }
  hotSpot = c.position;
  cursorPos.x = c.position.x - static_cast<LONG>(iconInfo.xHotspot);
  cursorPos.y = c.position.y - static_cast<LONG>(iconInfo.yHotspot);
}

HighlightScene CaptureEngine::Impl::TakeHighlights(HCURSOR cursor, bool newFrame) {
  HighlightScene scene;
  if (!highlights.any()) return scene;
  const CursorPoint at{hotSpot.x, hotSpot.y};
  scene.pointerShown = highlights.pointer && cursor;
  scene.pointer = at;
  if (highlights.clicks && newFrame) {
    clickTrail.Advance();
    ButtonPresses pressed;
    if (options.buttons) {
      pressed = options.buttons();
    } else {
      // Bit 0 is a press since the last look, so one shorter than the
      // interval is seen too. The keys are the physical buttons; the
      // colours go by what the user knows as left and right.
      pressed.left = (GetAsyncKeyState(VK_LBUTTON) & 1) != 0;
      pressed.right = (GetAsyncKeyState(VK_RBUTTON) & 1) != 0;
      if (GetSystemMetrics(SM_SWAPBUTTON)) std::swap(pressed.left, pressed.right);
    }
    if (pressed.left) clickTrail.Add(at, MouseButton::Left);
    if (pressed.right) clickTrail.Add(at, MouseButton::Right);
  }
  if (highlights.clicks) scene.clicks = clickTrail.clicks();
  return scene;
}

void CaptureEngine::Impl::DrawHighlightsInto(const HighlightScene& scene, const ChangeRect& clip) {
  GdiFlush();
  HighlightTarget target;
  target.top = capture.Row(1);
  target.pitch = capture.Row(2) - capture.Row(1);
  target.width = screenWidth;
  target.height = screenHeight;
  target.bitDepth = bitDepth;
  const Bytes* table = PaletteForDepth(8);
  target.palette = bitDepth == 8 && table ? table->data() : nullptr;
  DrawHighlights(scene, target, clip);
}

DibSection CaptureEngine::Impl::MakeCaptureSection(std::int32_t height) const {
  const Bytes info = InfoWithPalette(bitDepth, screenWidth, height);
  return DibSection::Make(*reinterpret_cast<const BITMAPINFO*>(info.data()));
}

bool CaptureEngine::Impl::AcquireResources(std::int32_t requestedRowStep) {
  if (!screen->Open(bitDepth)) return false;
  screenHeight = screen->height();
  screenWidth = screen->width();
  const std::int32_t W = screenWidth;
  const std::int32_t H = screenHeight;
  bytesPerColumn = 2 * bitDepth;
  captureStride = DibRowBytes(W, bitDepth);
  if (CompositionApplies() && !EnsureStaging()) return false;
  capture = MakeCaptureSection(2 * H + 1);
  if (!capture) return false;
  rowStep = (requestedRowStep >= 1 && requestedRowStep <= 30) ? requestedRowStep : 15;

  const std::int32_t W4 = DibRowBytes(W, 32);
  frameBuffer = FrameRecordWriter(static_cast<std::size_t>(W4) * H * 2);
  bandBytes = rowStep * captureStride;
  bands.assign(static_cast<std::size_t>(H / rowStep + 2), RowBand{});
  bandCount = 0;
  wholeBands.assign(bands.size(), RowBand{});
  wholeBandCount = 0;
  metrics.lastRegions.Clear();
  lastChangeLarge = false;
  lastChangeWide = false;
  wideFramesLeft = 0;
  return true;
}

void CaptureEngine::Impl::ReleaseResources() {
  ready = false;
  capture.reset();
  staging.reset();
  screen->Close();
  palette256.clear();
  palette2.clear();
  palette16.clear();
  frameBuffer = FrameRecordWriter();
  rects.Clear();
  screenWidth = 0;
  screenHeight = 0;
}

Bytes CaptureEngine::Impl::KeyFrame() {
  HCURSOR cursor = nullptr;
  ReadCursor(cursor);
  screen->ReadArea(capture, 0, 1, 0, 0, screenWidth, screenHeight);
  const HighlightScene scene = TakeHighlights(cursor, false);
  ChangeRect box;
  if (HighlightBounds(scene, box)) {
    // Drawn into the reference as the cursor is; the next delta frame sends
    // the box again from the screen.
    DrawHighlightsInto(scene, ChangeRect{0, 0, screenWidth, screenHeight});
    hadHighlight = true;
    lastHighlight = box;
  }
  if (cursor) DrawIcon(capture.dc(), cursorPos.x, cursorPos.y + 1, cursor);
  GdiFlush();
  frameBuffer.Start(1);
  const SurfaceView reference{capture.bits(), screenWidth, 2 * screenHeight + 1, captureStride, bitDepth};
  AppendRegion(frameBuffer, reference, 1, ChangeRect{0, 0, screenWidth, screenHeight}, imageFormat,
               static_cast<std::int32_t>(quality), encoders);
  return frameBuffer.Finish();
}

CaptureEngine::CaptureEngine() : CaptureEngine(Options{}) {}

CaptureEngine::CaptureEngine(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  // Capturing needs the interactive window station even when started from a
  // service-like context. The station stays the process's, so it is kept open.
  if (HWINSTA station = OpenWindowStationW(L"WinSta0", TRUE, 0x37F)) SetProcessWindowStation(station);
}

CaptureEngine::~CaptureEngine() {
  if (impl_ && impl_->lock) Destroy();
}

CaptureEngine& CaptureEngine::operator=(CaptureEngine&& other) noexcept {
  if (this != &other) {
    if (impl_ && impl_->lock) Destroy();
    impl_ = std::move(other.impl_);
  }
  return *this;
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
    e.captureLayered = captureLayered;
    e.screen->SetCaptureLayered(captureLayered);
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
    out = e.KeyFrame();
    return true;
  } catch (...) {
    return false;
  }
}

void CaptureEngine::SetCaptureLayered(bool flag) {
  impl_->captureLayered = flag;
  impl_->screen->SetCaptureLayered(flag);
}

void CaptureEngine::SetQuality(std::int32_t quality) {
  impl_->quality = (quality >= 0 && quality <= 100) ? static_cast<ULONG>(quality) : 30;
}

void CaptureEngine::SetHighlights(HighlightOptions options) {
  EventLockGuard guard(impl_->lock);
  impl_->highlights = options;
  if (!options.clicks) impl_->clickTrail.Clear();
}

void CaptureEngine::SetImageFormat(std::int32_t kind) {
  if (kind >= 1 && kind <= 3) impl_->imageFormat = kind;
}

CaptureEngine::Settings CaptureEngine::settings() const {
  const Impl& e = *impl_;
  Settings s;
  s.bitDepth = e.bitDepth;
  s.rowStep = e.rowStep;
  s.quality = e.quality;
  s.imageFormat = e.imageFormat;
  s.rasterOp = RasterOp(e.captureLayered);
  s.screenWidth = e.screenWidth;
  s.screenHeight = e.screenHeight;
  s.bytesPerColumn = e.bytesPerColumn;
  s.captureStride = e.captureStride;
  s.bandBytes = e.bandBytes;
  s.staging = static_cast<bool>(e.staging);
  s.palette256 = e.palette256;
  return s;
}

CaptureMetrics CaptureEngine::metrics() const {
  const Impl& e = *impl_;
  CaptureMetrics m = e.metrics;
  m.fallbackEncodes = e.fallbackEncodes;
  m.peakInFlight = e.pipeline.peakInFlight();
  return m;
}

}  // namespace korv
