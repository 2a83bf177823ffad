#pragma once
// The engine record. Private to the capture engine, its tests and its
// benchmark.
#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <optional>

#include "base/Bytes.h"
#include "capture/CaptureEngine_win.h"
#include "capture/ChangeDetector.h"
#include "format/FrameRecordWriter.h"
#include "framework/Scoped_win.h"

namespace korv {

// Released in ReleaseResources, in the order written there.
struct CaptureEngine::Impl {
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
  ScopedMemoryDC stagingDC;
  EventLock lock;
  std::int32_t bandBytes = 0;
  ScopedBitmap stagingBitmap;
  ScopedSelect stagingSelection;  // stagingBitmap in stagingDC
  ScopedSelect captureSelection;  // captureBitmap in captureDC
  // The BMP file of one region is built in bmpWork, the locked bmpBlock,
  // which bmpStream reads and frees.
  std::uint8_t* bmpWork = nullptr;
  HGLOBAL bmpBlock = nullptr;
  ComPtr<IStream> bmpStream;
  SIZE_T bmpBlockSize = 0;
  ULONG quality = 30;
  std::int32_t imageFormat = 1;
  std::uint32_t randomState = 8888;

  // Seams for tests and benchmarks.
  // Forces the composition check on or off; empty means ask the system.
  std::optional<bool> compositionOverride;
  // Fixes the sampling phase (0 to rowStep); -1 draws it at random.
  std::int32_t forcedPhase = -1;
  // Replaces the system cursor: position of the hot spot and shape.
  bool cursorOverride = false;
  POINT overrideCursorPos{0, 0};
  HCURSOR overrideCursorHandle = nullptr;
  // Counts whole-screen copies into the staging surface.
  std::uint32_t stagingCopies = 0;
  // Time split of the last delta frame, in QueryPerformanceCounter ticks.
  std::int64_t ticksSampling = 0;
  std::int64_t ticksComparing = 0;
  std::int64_t ticksEncoding = 0;
  // Regions of the last delta frame, in encoding order (pixels).
  RectList lastRegions;

  HDC SelectSourceDC();
  bool CompositionEnabled() const;
  void ReadCursor(HCURSOR& handle);
  void EncodeRect(const RECT& r);
  // The handles and buffers of a set-up engine; false at the first that
  // cannot be had, leaving the rest to ReleaseResources.
  bool AcquireResources(std::int32_t requestedRowStep);
  void ReleaseResources();
  std::int32_t NextPhase();
};

}  // namespace korv
