// The encode side of the engine: delta frames encoded on the calling thread
// or queued for the encoder threads, and GDI+ for the regions the libraries
// could not encode.
#include <cstring>
#include <utility>

#include "capture/CaptureEngineImpl_win.h"
#include "framework/GdiPlusEncoder_win.h"

namespace korv {

// A BMP file of the region's rows (each as long as a raw payload's) with the
// colour table of its depth.
bool GdiPlusEncode(const PixelView& v, std::int32_t format, std::int32_t quality, Bytes& out) {
  const std::int32_t rowBytes = DibRowBytes(v.width, v.bitsPerPixel);
  const std::size_t imageSize = static_cast<std::size_t>(v.height) * rowBytes;
  const Bytes fileHeader = MakeRawFileHeader(static_cast<std::uint32_t>(imageSize), v.bitsPerPixel);
  const Bytes info = InfoWithPalette(v.bitsPerPixel, v.width, v.height);
  Bytes file(fileHeader.size() + info.size() + imageSize);
  std::memcpy(file.data(), fileHeader.data(), fileHeader.size());
  std::memcpy(file.data() + fileHeader.size(), info.data(), info.size());
  std::uint8_t* rows = file.data() + fileHeader.size() + info.size();
  for (std::int32_t i = 0; i < v.height; ++i)
    std::memcpy(rows + static_cast<std::size_t>(i) * rowBytes, v.Row(v.height - 1 - i), rowBytes);
  return EncodeBmpFile(file.data(), file.size(), format == kFormatJpeg ? EncodedKind::Jpeg : EncodedKind::Png,
                       quality, out);
}

bool CaptureEngine::CaptureDeltaFrame(Bytes& out) {
  Impl& e = *impl_;
  if (!e.CaptureDeltaJob(e.syncJob)) return false;
  const std::int64_t t = Ticks();
  try {
    e.pipeline.EncodeNow(e.syncJob);
  } catch (...) {
    return false;
  }
  e.metrics.ticksEncoding = Ticks() - t;
  out.swap(e.syncJob.record);
  return true;
}

bool CaptureEngine::QueueDeltaFrame() {
  Impl& e = *impl_;
  if (e.pipeline.Full()) return false;
  try {
    std::unique_ptr<FrameJob> job = e.pipeline.TakeJob();
    e.CaptureDeltaJob(*job);  // not set up: the job goes as no record
    e.pipeline.Submit(std::move(job));
    return true;
  } catch (...) {
    return false;
  }
}

void CaptureEngine::QueueUnchangedFrames(std::uint32_t count) { impl_->pipeline.SubmitUnchanged(count); }

void CaptureEngine::TakeQueuedFrames(const std::function<void(const Bytes& record)>& sink, bool wait) {
  impl_->pipeline.Collect(sink, wait);
}

std::size_t CaptureEngine::framesInFlight() const { return impl_->pipeline.inFlight(); }

}  // namespace korv
