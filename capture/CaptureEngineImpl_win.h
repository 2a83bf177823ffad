#pragma once
// The engine record. Private to the capture engine, its tests and its
// benchmark.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/Bytes.h"
#include "capture/CaptureEngine_win.h"
#include "capture/ChangeDetector.h"
#include "capture/FrameJob.h"
#include "capture/FramePipeline.h"
#include "capture/RegionEncoder.h"
#include "format/FrameRecordWriter.h"
#include "framework/Scoped_win.h"

namespace korv {

// How a delta frame reads the screen: one row at a time (a copy per sampled
// row and per changed region), or the whole screen copied once into the
// staging surface, from which rows and regions are taken in memory.
enum class ScreenRead { Rows, WholeScreen };

// Released in ReleaseResources, in the order written there.
struct CaptureEngine::Impl {
  Impl();

  ScopedWindowDC screenDC;  // of desktopWindow
  std::int32_t screenHeight = 0;
  std::int32_t screenWidth = 0;
  std::int32_t bytesPerColumn = 0;
  std::int32_t bitDepth = 0;
  std::int32_t captureStride = 0;
  ScopedMemoryDC captureDC;
  ScopedBitmap captureBitmap;
  std::uint8_t* captureBits = nullptr;
  Bytes palette256;
  POINT lastCursorPos{0, 0};
  ICONINFO iconInfo{};
  HCURSOR lastCursorHandle = nullptr;
  POINT cursorPos{0, 0};
  std::int32_t rowStep = 0;
  DWORD rasterOp = SRCCOPY;
  bool ready = false;
  HWND desktopWindow = nullptr;
  FrameRecordWriter frameBuffer;  // holds directoryPos and dataPos
  Bytes palette2;
  Bytes palette16;
  RectList rects;
  bool accelerate = false;
  // The staging surface: a copy of the whole screen in the capture surface's
  // format (depth and colour table), so that its rows and regions are the
  // bytes a copy of each from the screen gives. Made by Setup under
  // acceleration with composition, otherwise when first wanted.
  ScopedMemoryDC stagingDC;
  EventLock lock;
  std::int32_t bandBytes = 0;
  ScopedBitmap stagingBitmap;
  std::uint8_t* stagingBits = nullptr;
  ScopedSelect stagingSelection;  // stagingBitmap in stagingDC
  ScopedSelect captureSelection;  // captureBitmap in captureDC
  // At 16 and 24 bits the screen is read as 32-bit pixels into this band of
  // rows (top-down) and converted into the capture or staging surface; made
  // when first wanted.
  ScopedMemoryDC bandDC;
  ScopedBitmap bandBitmap;
  std::uint8_t* bandBits = nullptr;
  ScopedSelect bandSelection;  // bandBitmap in bandDC
  int bandRows = 0;
  ULONG quality = 30;
  std::int32_t imageFormat = 1;
  std::uint32_t randomState = 8888;
  // The last delta frame changed so much that the next one reads the whole
  // screen at once.
  bool lastChangeLarge = false;

  // The region encoders (the libraries, GDI+ when a library call fails) and
  // the workers that run them beside the capturing thread.
  RegionEncoders encoders;
  FramePipeline pipeline{encoders};
  FrameJob syncJob;  // the job of CaptureDeltaFrame

  // Seams for tests and benchmarks.
  // Forces the composition check on or off; empty means ask the system.
  std::optional<bool> compositionOverride;
  // Fixes the sampling phase (0 to rowStep); -1 draws it at random.
  std::int32_t forcedPhase = -1;
  // Replaces the system cursor: position of the hot spot and shape.
  bool cursorOverride = false;
  POINT overrideCursorPos{0, 0};
  HCURSOR overrideCursorHandle = nullptr;
  // Off: GDI converts the screen's pixels to the capture depth itself.
  bool screenRead32 = true;
  // Chooses how delta frames read the screen; empty lets the engine choose.
  std::optional<ScreenRead> forcedScreenRead;
  // Runs at the start of every delta frame, on the capturing thread.
  std::function<void()> onDeltaFrame;
  // Counts whole-screen copies into the staging surface.
  std::uint32_t stagingCopies = 0;
  // Counts regions that GDI+ encoded because a library call failed.
  std::atomic<std::uint32_t> fallbackEncodes{0};
  // Time split of the last delta frame, in QueryPerformanceCounter ticks:
  // reading the screen, finding the changes, copying the regions out (with
  // the cursor), and (CaptureDeltaFrame only) encoding them.
  std::int64_t ticksSampling = 0;
  std::int64_t ticksComparing = 0;
  std::int64_t ticksCopying = 0;
  std::int64_t ticksEncoding = 0;
  // How the last delta frame read the screen.
  ScreenRead lastScreenRead = ScreenRead::Rows;
  // Regions of the last delta frame, in encoding order (pixels).
  RectList lastRegions;

  HDC SelectSourceDC();
  bool CompositionEnabled() const;
  void ReadCursor(HCURSOR& handle);
  // Encodes region r of the reference image into frameBuffer.
  void EncodeRect(const RECT& r);
  // The work of a delta frame on the capturing thread: the changed regions
  // and the cursor copied out into `job`, unencoded. False (the job left
  // empty) when not set up.
  bool CaptureDeltaJob(FrameJob& job);
  ScreenRead ChooseScreenRead();
  bool EnsureStaging();
  // One copy of the whole screen into the staging surface.
  void CopyWholeScreen();
  // A bottom-up DIB section of the capture depth and row length: the capture
  // or the staging surface.
  struct ScreenTarget {
    HDC dc;
    std::uint8_t* bits;
    std::int32_t height;
  };
  // Screen area (sx, sy, w, h) into `to` at (x, y).
  void ReadScreen(const ScreenTarget& to, int x, int y, int sx, int sy, int w, int h);
  // The sampled rows from `phase` on into the sample area.
  void ReadScreenRows(std::int32_t phase);
  bool EnsureBand();
  // Brings region t (pixels) of the reference image up to date: from the
  // staging surface after a whole-screen read, else from the screen.
  void RefreshReference(const ChangeRect& t, ScreenRead read);
  // The handles and buffers of a set-up engine; false at the first that
  // cannot be had, leaving the rest to ReleaseResources.
  bool AcquireResources(std::int32_t requestedRowStep);
  void ReleaseResources();
  std::int32_t NextPhase();
};

}  // namespace korv
