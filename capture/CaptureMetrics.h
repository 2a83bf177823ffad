#pragma once
// What the capture engine counted and measured, handed out as a value.
#include <cstddef>
#include <cstdint>

#include "capture/ChangeDetector.h"
#include "capture/ScreenRead.h"

namespace korv {

struct CaptureMetrics {
  // Whole-screen copies into the staging surface.
  std::uint32_t stagingCopies = 0;
  // Regions that GDI+ encoded because a library call failed.
  std::uint32_t fallbackEncodes = 0;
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
  // The most queued frames that were in flight at once.
  std::size_t peakInFlight = 0;
};

}  // namespace korv
