// Delta frames on the capturing thread: how the screen is read, what changed
// against the reference image, and the regions and the cursor copied out.
#include <cstring>

#include "capture/CaptureEngineImpl_win.h"
#include "capture/CursorRegions.h"

namespace korv {
namespace {

// A copy from the screen costs about what four screen rows of pixels cost,
// besides its own pixels (bench/CaptureEngine_bench_win.cpp, under Wine): up
// to this row step, one copy of the whole screen is cheaper than a copy per
// sampled row.
constexpr std::int32_t kCopyCostInRows = 4;
constexpr std::int32_t kWholeScreenRowStep = 4;

// Reading the changed bands (or their regions) one by one costs more than
// one more copy of the whole screen in bands: they cover nearly all of it,
// or are many.
bool LargeChange(std::int64_t bandRows, std::int32_t bands, std::int32_t height) {
  return bandRows + static_cast<std::int64_t>(kCopyCostInRows) * bands >= height;
}

// The change spans so many rows that its regions, each read in a copy of its
// own, would be several moments of one window, and as costly as one copy of
// the whole screen (which costs about twice the copies in bands).
bool WideChange(std::int64_t bandRows, std::int32_t height) { return 3 * bandRows >= height; }

// Up to this row step the cheap read costs about what one copy of the whole
// screen does, so after a wide change the next frames read as one moment at
// once: a frame of no change between two of a scroll would otherwise make
// the next one read the screen twice, cheaply and then as one moment.
constexpr std::int32_t kWideReadRowStep = 8;
constexpr std::int32_t kWideReadFrames = 8;

std::int64_t BandRows(const RowBand* bands, std::int32_t count) {
  std::int64_t rows = 0;
  for (std::int32_t i = 0; i < count; ++i) rows += bands[i].bottom - bands[i].top;
  return rows;
}

}  // namespace

std::int32_t CaptureEngine::Impl::NextPhase() {
  randomState = randomState * 214013u + 2531011u;
  const std::int32_t value = static_cast<std::int32_t>((randomState >> 16) & 0x7FFF);
  if (options.phase) {
    const std::int32_t forced = options.phase();
    if (forced >= 0) return forced <= rowStep ? forced : rowStep;
  }
  return value % (rowStep + 1);
}

bool CaptureEngine::Impl::EnsureStaging() {
  if (staging) return true;
  staging = MakeCaptureSection(screenHeight);
  return static_cast<bool>(staging);
}

void CaptureEngine::Impl::CopyWholeScreen(bool oneMoment) {
  if (oneMoment) screen->ReadArea(staging, 0, 0, 0, 0, screenWidth, screenHeight);
  else screen->ReadAreaInBands(staging, 0, 0, 0, 0, screenWidth, screenHeight);
  ++metrics.stagingCopies;
}

bool CaptureEngine::Impl::WideReadGoesOn() const {
  return !options.screenRead && rowStep <= kWideReadRowStep && wideFramesLeft > 0;
}

void CaptureEngine::Impl::CopyWholeScreenAsOneMoment() {
  // A copy of the whole screen at once costs under Wine about twice what
  // copies in bands do (its pixels come through fresh memory). The bands
  // are one moment when nothing that crosses from one band into the next
  // changed while they were read (within a band, one copy is one moment):
  // then the two rows beside each seam, read again, are what they hold.
  const std::int32_t step = screen->CheapCopyRows(screenWidth);
  if (step < 2 || step >= screenHeight || CompositionApplies()) {
    CopyWholeScreen(true);
    return;
  }
  CopyWholeScreen(false);
  const std::int32_t phases[] = {step - 1, step};
  for (std::int32_t first : phases) screen->ReadRows(capture, screenHeight + 1, first, step);
  const CaptureSurface surface{capture.bits(), screenWidth, screenHeight, captureStride, bitDepth};
  const ScreenRows rows{staging.bits(), screenHeight, captureStride};
  const std::size_t bytes = static_cast<std::size_t>(captureStride);
  for (std::int32_t first : phases) {
    for (std::int32_t y = first; y < screenHeight; y += step) {
      if (FirstDifference(surface.SampleRow(y), rows.Row(y), 0, bytes) < bytes) {
        screen->ReadArea(staging, 0, 0, 0, 0, screenWidth, screenHeight);
        return;
      }
    }
  }
}

ScreenRead CaptureEngine::Impl::ChooseScreenRead() {
  bool whole = false;
  if (options.screenRead) {
    whole = *options.screenRead == ScreenRead::WholeScreen;
  } else {
    // Without a staging surface (composition came on after Setup) the screen
    // itself is the only source that exists.
    const bool stagingIsTheSource = staging && CompositionApplies();
    whole = stagingIsTheSource || rowStep <= kWholeScreenRowStep || lastChangeLarge || lastChangeWide ||
            WideReadGoesOn();
  }
  return whole && EnsureStaging() ? ScreenRead::WholeScreen : ScreenRead::Rows;
}

bool CaptureEngine::Impl::StagingHoldsOneMoment(const ChangeRect& t) const {
  if (regionsFromStaging) return true;
  for (std::int32_t i = 0; i < wholeBandCount; ++i)
    if (wholeBands[i].top <= t.top && t.bottom <= wholeBands[i].bottom) return true;
  return false;
}

void CaptureEngine::Impl::RefreshReference(const ChangeRect& t) {
  const int w = t.right - t.left;
  const int h = t.bottom - t.top;
  if (w <= 0 || h <= 0) return;
  if (!StagingHoldsOneMoment(t)) {
    // One copy a region: what is sent of it is one moment of the screen.
    screen->ReadArea(capture, t.left, t.top + 1, t.left, t.top, w, h);
    return;
  }
  const std::int64_t firstBit = static_cast<std::int64_t>(t.left) * bitDepth;
  const std::int64_t endBit = static_cast<std::int64_t>(t.right) * bitDepth;
  if (firstBit % 8 != 0) {
    // Not on a byte boundary (the regions of a frame always are): GDI keeps
    // the pixels beside it.
    BitBlt(capture.dc(), t.left, t.top + 1, w, h, staging.dc(), t.left, t.top, SRCCOPY);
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
    std::uint8_t* to = capture.Row(y + 1) + from;
    const std::uint8_t* source = staging.Row(y) + from;
    std::memcpy(to, source, bytes);
    if (restBits) to[bytes] = static_cast<std::uint8_t>((to[bytes] & keep) | (source[bytes] & ~keep));
  }
}

ScreenRead CaptureEngine::Impl::ReadSamples(std::int32_t phase) {
  const ScreenRead read = ChooseScreenRead();
  // After a wide change one copy of the whole screen is the cheapest read
  // that is one moment, and the regions come from it. Otherwise the read
  // that finds the changes may be cheap, and what changed is read again.
  regionsFromStaging = read == ScreenRead::WholeScreen && (lastChangeWide || WideReadGoesOn() || CompositionApplies());
  if (read == ScreenRead::WholeScreen) {
    if (regionsFromStaging) CopyWholeScreenAsOneMoment();
    else CopyWholeScreen(false);
  } else {
    screen->ReadRows(capture, screenHeight + 1, phase, rowStep);
  }
  return read;
}

ScreenRows CaptureEngine::Impl::SampleRows(ScreenRead read) const {
  // After a whole-screen read the staging surface, else the capture
  // surface's lower half.
  return ScreenRows{read == ScreenRead::WholeScreen ? staging.bits() : capture.bits(), screenHeight, captureStride};
}

void CaptureEngine::Impl::ReadChangedBands(ScreenRead read, std::int32_t phase) {
  const CaptureSurface surface{capture.bits(), screenWidth, screenHeight, captureStride, bitDepth};
  bandCount = FindChangedBands(surface, SampleRows(read), phase, rowStep, bands.data(),
                               static_cast<std::int32_t>(bands.size()));
  lastChangeLarge = false;
  lastChangeWide = false;
  wholeBandCount = 0;
  if (bandCount > 0 && !EnsureStaging()) {
    bandCount = 0;  // nowhere to read them into
    return;
  }
  const ScreenRows rows{staging.bits(), screenHeight, captureStride};
  bool goesOn = false;
  if (read == ScreenRead::WholeScreen) bandCount = GrowChangedBands(surface, rows, rowStep, bands.data(), bandCount);
  if (!regionsFromStaging && !options.screenRead && WideChange(BandRows(bands.data(), bandCount), screenHeight)) {
    // The whole screen is read again as one moment and the change found in
    // that: reading the bands first would be wasted.
    lastChangeWide = true;
    wideFramesLeft = kWideReadFrames;
    return;
  }
  const int cheapRows = screen->CheapCopyRows(screenWidth);
  for (std::int32_t i = 0; i < bandCount && !regionsFromStaging; ++i) {
    const RowBand& b = bands[i];
    // A band that one cheap copy holds is read (again) that way, and sent
    // from it: fewer copies than one a region, and one moment.
    if (b.bottom - b.top <= cheapRows) {
      screen->ReadArea(staging, 0, b.top, 0, b.top, screenWidth, b.bottom - b.top);
      wholeBands[wholeBandCount++] = b;
    } else if (read == ScreenRead::Rows) {
      screen->ReadAreaInBands(staging, 0, b.top, 0, b.top, screenWidth, b.bottom - b.top);
    }
    if (read == ScreenRead::Rows) goesOn = goesOn || BandEdgeDiffers(surface, rows, b);
  }
  const std::int64_t bandRows = BandRows(bands.data(), bandCount);
  // A change that goes on beyond the bands read is found whole by the next
  // frame's whole-screen read.
  lastChangeLarge = goesOn || LargeChange(bandRows, bandCount, screenHeight);
  lastChangeWide = WideChange(bandRows, screenHeight);
  if (lastChangeWide) wideFramesLeft = kWideReadFrames;
  else if (wideFramesLeft > 0) --wideFramesLeft;
}

void CaptureEngine::Impl::FindFrameChanges(std::int32_t phase) {
  const CaptureSurface surface{capture.bits(), screenWidth, screenHeight, captureStride, bitDepth};
  if (!staging) {
    // No bands read: the sampled rows alone.
    FindChanges(surface, phase, rowStep, rects);
    return;
  }
  FindBandChanges(surface, ScreenRows{staging.bits(), screenHeight, captureStride}, phase, rowStep, bands.data(),
                  bandCount, rects);
}

// The changed rows become pixel regions; whether they reach the cursor's
// boxes.
CursorFrame CaptureEngine::Impl::MeasureChanges(HCURSOR cursor) {
  CursorFrame cf;
  cf.lastPos = CursorPoint{lastCursorPos.x, lastCursorPos.y};
  cf.lastHandle = reinterpret_cast<std::uintptr_t>(lastCursorHandle);
  cf.pos = CursorPoint{cursorPos.x, cursorPos.y};
  cf.handle = reinterpret_cast<std::uintptr_t>(cursor);
  for (std::int32_t i = 0; i < rects.count; ++i) {
    ChangeRect& t = rects.entries[i];
    ConvertToPixels(t, screenWidth, screenHeight);
    if (CursorBoxInside(t, cf.lastPos)) cf.oldCovered = true;
    if (CursorBoxTouches(t, cf.pos)) cf.newTouched = true;
  }
  return cf;
}

void CaptureEngine::Impl::CopyOutRegions(FrameJob& job, ScreenRead read, const CursorFrame& cf, HCURSOR cursor,
                                         const HighlightScene& scene) {
  const std::int32_t H = screenHeight;
  RectList& lastRegions = metrics.lastRegions;
  for (std::int32_t i = 0; i < rects.count; ++i) RefreshReference(rects.entries[i]);
  GdiFlush();
  HighlightBoxes boxes;
  boxes.has = HighlightBounds(scene, boxes.now);
  boxes.had = hadHighlight;
  boxes.last = lastHighlight;
  const CursorRegions cursorRegions = DecideCursorRegions(cf, screenWidth, H, bitDepth, boxes);

  lastRegions = rects;
  const SurfaceView view{capture.bits(), screenWidth, 2 * H + 1, captureStride, bitDepth};
  job.Start(bitDepth, imageFormat, static_cast<std::int32_t>(quality),
            rects.count + (cursorRegions.hasOld ? 1 : 0) + (cursorRegions.hasNew ? 1 : 0));
  for (std::int32_t i = 0; i < rects.count; ++i) job.AddRegion(view, 1, rects.entries[i]);

  if (cursorRegions.hasOld) {
    const ChangeRect& o = cursorRegions.old;
    RefreshReference(o);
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
    BitBlt(capture.dc(), n.left, n.top + H + 1, w, h, capture.dc(), n.left, n.top + 1, SRCCOPY);
    if (boxes.has) DrawHighlightsInto(scene, n);
    if (cursor) DrawIcon(capture.dc(), cf.pos.x, cf.pos.y + 1, cursor);
    GdiFlush();
    lastCursorPos = cursorPos;
    lastCursorHandle = cursor;
    job.AddRegion(view, 1, n);
    BitBlt(capture.dc(), n.left, n.top + 1, w, h, capture.dc(), n.left, n.top + H + 1, SRCCOPY);
    GdiFlush();
    if (lastRegions.count < kMaxRects) lastRegions.entries[lastRegions.count++] = n;
  }
  hadHighlight = boxes.has && cursorRegions.hasNew;
  lastHighlight = boxes.now;
}

bool CaptureEngine::Impl::CaptureDeltaJob(FrameJob& job) {
  if (options.onDeltaFrame) options.onDeltaFrame();
  EventLockGuard guard(lock);
  job.Clear();
  rects.Clear();
  if (!ready) return false;
  try {
    const std::int32_t phase = NextPhase();
    const std::int64_t t0 = Ticks();
    ScreenRead read = ReadSamples(phase);
    ReadChangedBands(read, phase);
    if (lastChangeWide && !regionsFromStaging && !options.screenRead && EnsureStaging()) {
      // A wide change that began since the last frame: its regions, read
      // one by one, would be several moments. The whole screen once more as
      // one, and the changes found in that.
      read = ScreenRead::WholeScreen;
      regionsFromStaging = true;
      CopyWholeScreenAsOneMoment();
      ReadChangedBands(read, phase);
    }
    const std::int64_t t1 = Ticks();

    FindFrameChanges(phase);
    HCURSOR cursor = nullptr;
    ReadCursor(cursor);
    RemoveContainedRects(rects);
    const std::int64_t t2 = Ticks();

    const HighlightScene scene = TakeHighlights(cursor, true);
    const CursorFrame cf = MeasureChanges(cursor);
    metrics.lastScreenRead = read;
    CopyOutRegions(job, read, cf, cursor, scene);
    const std::int64_t t3 = Ticks();
    metrics.ticksSampling = t1 - t0;
    metrics.ticksComparing = t2 - t1;
    metrics.ticksCopying = t3 - t2;
    metrics.ticksEncoding = 0;
    return true;
  } catch (...) {
    job.Clear();
    return false;
  }
}

}  // namespace korv
