#pragma once
// The capture-and-encode object: one per process. Public contract used by
// the recorder; the implementation owns every handle and buffer it creates.
#include <windows.h>

#include <cstdint>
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

  // Release, then close the lock. Called once at shutdown.
  void Destroy();
  bool Setup(std::int32_t bitDepth, std::int32_t rowStep, bool captureLayered, bool accelerate,
             std::int32_t quality, std::int32_t imageFormat);
  void Release();
  // Both return false, leaving `out` untouched, when not set up.
  bool CaptureDeltaFrame(Bytes& out);
  bool CaptureKeyFrame(Bytes& out);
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
