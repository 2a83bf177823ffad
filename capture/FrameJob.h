#pragma once
// One delta frame on its way from the screen to its record: the regions'
// pixels copied out of the capture surface as raw payloads, so that they can
// be encoded on other threads while the next frame is captured.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Bytes.h"
#include "capture/ChangeDetector.h"
#include "capture/RegionEncoder.h"
#include "format/FrameRecordWriter.h"

namespace korv {

struct JobRegion {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t offset = 0;   // of the raw payload in the raw record
  std::int32_t length = 0;  // of the raw payload
};

struct FrameJob {
  // False when the engine gave no frame: the record stays empty.
  bool produced = false;
  std::int32_t bitDepth = 0;
  std::int32_t imageFormat = kFormatRaw;
  std::int32_t quality = 0;
  FrameRecordWriter raw;  // the regions as a raw record
  std::vector<JobRegion> regions;
  // Per region: its encoded payload, or empty when the raw one stands.
  std::vector<Bytes> payloads;
  Bytes record;

  // An empty job; buffers keep their capacity.
  void Clear();
  // Starts a job of `regionCount` regions.
  void Start(std::int32_t bitDepth, std::int32_t imageFormat, std::int32_t quality, std::int32_t regionCount);
  // Copies region r (pixels) from `surface`, where screen row y is surface row
  // y + rowOffset, exactly as a raw payload holds it. Regions without pixels
  // are left out.
  void AddRegion(const SurfaceView& surface, std::int32_t rowOffset, const ChangeRect& r);
  // Region i's pixels as they stand in its raw payload, with the palette of
  // the depth.
  PixelView View(std::size_t i) const;
};

// Encodes region i into job.payloads[i]; safe on different regions at once.
void EncodeJobRegion(FrameJob& job, std::size_t i, const RegionEncoders& encoders);
// Builds job.record from the regions in order, each with its encoded
// payload or its raw one. A job that was not produced gets no record.
void FinishJob(FrameJob& job);
// Both of the above on the calling thread.
void EncodeJob(FrameJob& job, const RegionEncoders& encoders);

}  // namespace korv
