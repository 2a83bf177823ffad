#pragma once
// The engine record, private to the capture engine's own units.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Bytes.h"
#include "capture/CaptureEngine_win.h"
#include "capture/ChangeDetector.h"
#include "capture/CursorRegions.h"
#include "capture/FrameJob.h"
#include "capture/Highlights.h"
#include "capture/FramePipeline.h"
#include "capture/RegionEncoder.h"
#include "format/FrameRecordWriter.h"
#include "framework/DibSection_win.h"
#include "framework/Scoped_win.h"

namespace korv {

inline std::int64_t Ticks() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

// A BITMAPINFO of the depth with the colour table of the depth.
Bytes InfoWithPalette(std::int32_t bitDepth, std::int32_t width, std::int32_t height);
// A region the libraries could not encode, through GDI+.
bool GdiPlusEncode(const PixelView& v, std::int32_t format, std::int32_t quality, Bytes& out);

// Released in ReleaseResources, in the order written there.
struct CaptureEngine::Impl {
  explicit Impl(Options options);

  Options options;
  std::unique_ptr<ScreenSource> screen;  // options.screen, or the GDI screen
  std::int32_t screenHeight = 0;
  std::int32_t screenWidth = 0;
  std::int32_t bytesPerColumn = 0;
  std::int32_t bitDepth = 0;
  std::int32_t captureStride = 0;
  // The capture surface, bottom-up, of the capture depth and with its colour
  // table: row 0 a spare, rows 1 to H the reference image (the screen as last
  // sent), rows H + 1 to 2H the sample area the rows are read into.
  DibSection capture;
  Bytes palette256;
  POINT lastCursorPos{0, 0};
  ICONINFO iconInfo{};
  HCURSOR lastCursorHandle = nullptr;
  POINT cursorPos{0, 0};
  POINT hotSpot{0, 0};  // of the cursor last read
  HighlightOptions highlights;
  ClickTrail clickTrail;
  // The highlights' box as last sent: the next delta frame sends it again.
  bool hadHighlight = false;
  ChangeRect lastHighlight;
  std::int32_t rowStep = 0;
  bool captureLayered = false;
  bool ready = false;
  FrameRecordWriter frameBuffer;  // holds directoryPos and dataPos
  Bytes palette2;
  Bytes palette16;
  RectList rects;
  bool accelerate = false;
  // The staging surface: a copy of the whole screen in the capture surface's
  // format (depth and colour table), so that its rows and regions are the
  // bytes a copy of each from the screen gives. Made by Setup under
  // acceleration with composition, otherwise when first wanted.
  DibSection staging;
  EventLock lock;
  std::int32_t bandBytes = 0;
  ULONG quality = 30;
  std::int32_t imageFormat = 1;
  std::uint32_t randomState = 8888;
  // The last delta frame changed so much that the next one reads the whole
  // screen at once.
  bool lastChangeLarge = false;
  // It spanned a third of the screen's rows or more: the next frame reads
  // the whole screen as one moment and takes the regions from that.
  bool lastChangeWide = false;
  // Frames still read as one moment after the last wide change.
  std::int32_t wideFramesLeft = 0;
  // The bands of rows whose changed sampled rows the frame compares in
  // full; in a frame that reads rows, they are read into the staging
  // surface, each in one copy. Sized by Setup for every sampled row.
  std::vector<RowBand> bands;
  std::int32_t bandCount = 0;
  // Bands read again in one copy this frame, small enough to cost no more
  // than the cheap read: their regions come from the staging surface.
  std::vector<RowBand> wholeBands;
  std::int32_t wholeBandCount = 0;
  // This frame's regions are taken from the staging surface.
  bool regionsFromStaging = false;

  // The region encoders (the libraries, GDI+ when a library call fails) and
  // the workers that run them beside the capturing thread.
  RegionEncoders encoders;
  FramePipeline pipeline{encoders};
  FrameJob syncJob;  // the job of CaptureDeltaFrame

  std::atomic<std::uint32_t> fallbackEncodes{0};
  CaptureMetrics metrics;  // but fallbackEncodes and peakInFlight

  bool CompositionEnabled() const;
  // Acceleration under composition: the staging surface stands in for the
  // screen.
  bool CompositionApplies() const;
  void ReadCursor(HCURSOR& handle);
  // What the highlights draw this frame; `newFrame` ages the presses and
  // takes the new ones.
  HighlightScene TakeHighlights(HCURSOR cursor, bool newFrame);
  // The scene into the reference image, inside `clip`.
  void DrawHighlightsInto(const HighlightScene& scene, const ChangeRect& clip);
  // The screen into the reference image, cursor drawn, encoded as one region.
  Bytes KeyFrame();
  // The work of a delta frame on the capturing thread: the changed regions
  // and the cursor copied out into `job`, unencoded. False (the job left
  // empty) when not set up.
  bool CaptureDeltaJob(FrameJob& job);
  // The parts of CaptureDeltaJob, in order.
  ScreenRead ReadSamples(std::int32_t phase);
  // The bands of the changed sampled rows: read from the screen into the
  // staging surface when the frame read rows, grown over what changed
  // beyond them when it read the whole screen.
  void ReadChangedBands(ScreenRead read, std::int32_t phase);
  // The regions of the changed bands' whole rows.
  void FindFrameChanges(std::int32_t phase);
  ScreenRows SampleRows(ScreenRead read) const;
  CursorFrame MeasureChanges(HCURSOR cursor);
  void CopyOutRegions(FrameJob& job, ScreenRead read, const CursorFrame& cf, HCURSOR cursor,
                      const HighlightScene& scene);
  ScreenRead ChooseScreenRead();
  // A wide change was found a few frames ago at a row step whose cheap read
  // costs about one copy of the whole screen.
  bool WideReadGoesOn() const;
  bool EnsureStaging();
  // The whole screen into the staging surface: as one moment, or in the
  // cheaper copies that may hold several.
  void CopyWholeScreen(bool oneMoment);
  // As one moment, in the cheaper copies where the screen held still.
  void CopyWholeScreenAsOneMoment();
  // Brings region t (pixels) of the reference image up to date: from the
  // staging surface where this frame read it as one moment, else from the
  // screen in one copy.
  void RefreshReference(const ChangeRect& t);
  bool StagingHoldsOneMoment(const ChangeRect& t) const;
  // The handles and buffers of a set-up engine; false at the first that
  // cannot be had, leaving the rest to ReleaseResources.
  bool AcquireResources(std::int32_t requestedRowStep);
  void ReleaseResources();
  std::int32_t NextPhase();
  // A bottom-up section of the capture depth, colour table and stride.
  DibSection MakeCaptureSection(std::int32_t height) const;
};

}  // namespace korv
