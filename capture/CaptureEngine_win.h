#pragma once
// The capture-and-encode object: one per process. Public contract used by
// the recorder; the implementation owns every handle and buffer it creates.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/Bytes.h"

namespace korv {

class CaptureEngine {
 public:
  // Construction step: the lock (auto-reset event, signalled) and WinSta0.
  CaptureEngine();
  ~CaptureEngine();
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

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
  bool QueueDeltaFrame();
  void TakeQueuedFrames(const std::function<void(const Bytes& record)>& sink, bool wait);
  std::size_t framesInFlight() const;
  void SetCaptureLayered(bool flag);
  void SetQuality(std::int32_t quality);
  void SetImageFormat(std::int32_t kind);
  bool ready() const;

  struct Impl;
  Impl& impl() { return *impl_; }  // for tests and benchmarks

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korv
