/*
 * Carries one frame from copied pixels to a finished record. AddRegion appends each region to a
 * raw record and notes where its payload lies; EncodeJobRegion reads it through View and fills
 * that region's slot in payloads; FinishJob then lays out the record, taking the raw bytes
 * wherever a slot is empty. All regions must be added before encoding starts, and all encoding
 * must end before FinishJob.
 */
#include "capture/FrameJob.h"

#include <cstring>


namespace korv {

void FrameJob::Clear() {
  produced = false;
  regions.clear();
  for (Bytes& p : payloads) p.clear();
  record.clear();
}

void FrameJob::Start(std::int32_t depth, std::int32_t format, std::int32_t q, std::int32_t regionCount) {
  Clear();
  produced = true;
  bitDepth = depth;
  imageFormat = format;
  quality = q;
  raw.Start(regionCount);
  regions.reserve(static_cast<std::size_t>(regionCount > 0 ? regionCount : 0));
}

void FrameJob::AddRegion(const SurfaceView& surface, std::int32_t rowOffset, const ChangeRect& r) {
  const std::int32_t before = raw.dataPos();
  raw.AppendRaw(surface, rowOffset, r.left, r.top, r.right, r.bottom);
  // A region that added no bytes gets no entry, so FinishJob writes no directory entry for it.
  if (raw.dataPos() == before) return;
  JobRegion region;
  region.x = r.left;
  region.y = r.top;
  region.width = r.right - r.left;
  region.height = r.bottom - r.top;
  // dataPos counts from 1, the offset from 0.
  region.offset = static_cast<std::size_t>(before - 1);
  region.length = raw.dataPos() - before;
  regions.push_back(region);
  // Grown here so that encoding on several threads never resizes the vector, and not shrunk by
  // Clear, so it can hold more slots than there are regions.
  if (payloads.size() < regions.size()) payloads.resize(regions.size());
}

PixelView FrameJob::View(std::size_t i) const {
  const JobRegion& r = regions[i];
  // The view points into raw's buffer, so raw must not change while it is in use.
  PixelView v = PixelView::BottomUp(raw.data() + r.offset + 54, r.width, r.height, bitDepth,
                                    DibRowBytes(r.width, bitDepth));
  SetFixedPalette(v);
  return v;
}

void EncodeJobRegion(FrameJob& job, std::size_t i, const RegionEncoders& encoders) {
  if (i >= job.payloads.size()) return;  // the raw payload stands
  Bytes& out = job.payloads[i];
  if (!EncodeRegionPayload(job.View(i), DibRowBytes(job.regions[i].width, job.bitDepth), job.imageFormat,
                           job.quality, encoders, out))
    out.clear();
}

void FinishJob(FrameJob& job) {
  job.record.clear();
  if (!job.produced) return;
  const std::size_t n = job.regions.size();
  // Twelve bytes of directory per region come first, then the marker, then the payloads: with two
  // regions the marker starts at byte 24.
  std::size_t size = 12 * n + sizeof kFrameMarker;
  for (std::size_t i = 0; i < n; ++i)
    size += i < job.payloads.size() && !job.payloads[i].empty() ? job.payloads[i].size()
                                                                 : static_cast<std::size_t>(job.regions[i].length);
  job.record.resize(size);
  std::uint8_t* dir = job.record.data();
  std::uint8_t* data = dir + 12 * n;
  std::memcpy(data, kFrameMarker, sizeof kFrameMarker);
  data += sizeof kFrameMarker;
  for (std::size_t i = 0; i < n; ++i, dir += 12) {
    const JobRegion& r = job.regions[i];
    const bool encoded = i < job.payloads.size() && !job.payloads[i].empty();
    const std::uint8_t* payload = encoded ? job.payloads[i].data() : job.raw.data() + r.offset;
    const std::size_t length = encoded ? job.payloads[i].size() : static_cast<std::size_t>(r.length);
    StoreI32(dir, r.x);
    StoreI32(dir + 4, r.y);
    StoreI32(dir + 8, static_cast<std::int32_t>(length));
    std::memcpy(data, payload, length);
    data += length;
  }
}

void EncodeJob(FrameJob& job, const RegionEncoders& encoders) {
  for (std::size_t i = 0; i < job.regions.size(); ++i) EncodeJobRegion(job, i, encoders);
  FinishJob(job);
}

}  // namespace korv
