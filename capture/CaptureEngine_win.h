#pragma once
// The capture-and-encode object: one per process. Public contract used by
// the recorder; the implementation owns every handle and buffer it creates.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/Bytes.h"
#include "capture/CaptureMetrics.h"
#include "capture/Highlights.h"
#include "capture/RegionEncoder.h"
#include "capture/ScreenRead.h"
#include "capture/ScreenSource_win.h"

namespace korv {

// The button presses seen since the last look.
struct ButtonPresses {
  bool left = false;
  bool right = false;
};

class CaptureEngine {
 public:
  // What the engine is built on; the defaults are the recorder's.
  struct Options {
    // The screen; empty: the GDI screen (GdiScreenSource).
    std::unique_ptr<ScreenSource> screen;
    // Replaces the screen's cursor; asked once per frame.
    std::function<ScreenCursor()> cursor;
    // Replaces the system's button state; asked once per delta frame while
    // clicks are shown.
    std::function<ButtonPresses()> buttons;
    // Forces the composition check on or off; empty asks the system.
    std::optional<bool> composition;
    // The sampling phase of each delta frame, at most the row step; empty,
    // or a negative answer, draws it at random.
    std::function<std::int32_t()> phase;
    // How delta frames read the screen; empty lets the engine choose.
    std::optional<ScreenRead> screenRead;
    // Runs at the start of every delta frame, on the capturing thread.
    std::function<void()> onDeltaFrame;
    // The JPEG and PNG encoders; GDI+ takes over when a call fails (any
    // fallback given here is replaced by it).
    RegionEncoders encoders = LibraryEncoders();
  };

  // What a set-up engine works with, after Setup's normalisation.
  struct Settings {
    std::int32_t bitDepth = 0;
    std::int32_t rowStep = 0;
    std::uint32_t quality = 0;
    std::int32_t imageFormat = 0;
    std::uint32_t rasterOp = 0;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t bytesPerColumn = 0;
    std::int32_t captureStride = 0;
    std::int32_t bandBytes = 0;
    bool staging = false;  // a staging surface exists
    Bytes palette256;
  };

  // Construction step: the lock (auto-reset event, signalled) and WinSta0.
  CaptureEngine();
  explicit CaptureEngine(Options options);
  ~CaptureEngine();
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;
  // Destroys the engine assigned to first; the one moved from may only be
  // destroyed or assigned to.
  CaptureEngine& operator=(CaptureEngine&& other) noexcept;

  // Release, then close the lock and join the encoder threads. Called once
  // at shutdown.
  void Destroy();
  bool Setup(std::int32_t bitDepth, std::int32_t rowStep, bool captureLayered, bool accelerate,
             std::int32_t quality, std::int32_t imageFormat);
  void Release();
  // Both return false, leaving `out` untouched, when not set up.
  bool CaptureDeltaFrame(Bytes& out);
  bool CaptureKeyFrame(Bytes& out);

  // Delta frames encoded beside the caller. QueueDeltaFrame captures the
  // changes on the calling thread and queues them for the engine's encoder
  // threads; it queues nothing and returns false when FramePipeline::
  // kMaxInFlight frames are in flight already. A frame asked for while the
  // engine is not set up is queued as no record. TakeQueuedFrames hands the
  // finished records to `sink` in queue order (an empty one for no record);
  // with `wait` it waits for all of them. `sink` may call it again.
  // QueueUnchangedFrames queues `count` records of no change (the marker
  // alone) behind the frames queued so far: the time of ticks that have no
  // frame of their own, handed out in their place.
  bool QueueDeltaFrame();
  void QueueUnchangedFrames(std::uint32_t count);
  void TakeQueuedFrames(const std::function<void(const Bytes& record)>& sink, bool wait);
  std::size_t framesInFlight() const;
  void SetCaptureLayered(bool flag);
  void SetQuality(std::int32_t quality);
  void SetImageFormat(std::int32_t kind);
  // What is drawn around the cursor from the next frame on; none by default.
  void SetHighlights(HighlightOptions options);
  bool ready() const;

  Settings settings() const;
  CaptureMetrics metrics() const;

  struct Impl;  // the engine's own units only (CaptureEngineImpl_win.h)

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korv
