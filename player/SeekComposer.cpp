/*
 * Composes the picture at a target frame in two passes over the stream. Compose picks a floor,
 * from a kept picture or a known checkpoint; ScanBack walks from the target down towards it,
 * marking in paint_ which regions still show and settling the base; then the base is restored or
 * painted and PaintForward applies the frames after it. The passes share covered_, paint_, start_,
 * scannedFrom_ and the cursor, so ScanBack has to run first and a composer takes one Compose at a
 * time.
 */
#include "player/SeekComposer.h"

#include <algorithm>

#include "format/FrameRecordReader.h"
#include "player/PayloadShape.h"

namespace korv {
namespace {

// The flags of a very long stretch without a covering frame (a recording of
// tiny ticks) would outgrow the memory bound; older frames are then painted
// against the coverage of the newer ones alone.
constexpr std::size_t kMaxScannedRegions = 4u << 20;

// Relaxed order is enough, as the flag asks for a stop and hands over no other data.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

SeekComposer::SeekComposer(const RecordingStream& stream, const RecordingIndex& index)
    : stream_(stream), index_(index), cursor_(stream) {
  cursor_.SetIndex(&index_);
}

SeekComposer::RegionHead SeekComposer::Head(std::int32_t x, std::int32_t y, const std::uint8_t* payload,
                                            std::size_t size) const {
  RegionHead h;
  h.empty = size == 0;
  PayloadShape shape;
  // A header that cannot be read leaves known false: the region is then painted and not counted as
  // cover.
  if (h.empty || !ReadPayloadShape(payload, size, shape)) return h;
  h.known = true;
  h.opaque = shape.opaque;
  h.rect = {x, y, static_cast<std::int64_t>(x) + shape.width, static_cast<std::int64_t>(y) + shape.height};
  return h;
}

const std::vector<ShownRegion>* SeekComposer::Floor(std::size_t target, std::size_t& frame) const {
  frame = 0;
  if (!pictures_ || target == 0) return nullptr;
  const RecordingCheckpoint* cp = index_.Before(target);
  // k starts one past the checkpoint found, and k-- takes it back: for checkpoint 3 the loop tries
  // 3, 2, 1, 0. One at frame 0 is passed over, since it saves nothing over the key frame.
  for (std::size_t k = cp ? static_cast<std::size_t>(cp - index_.checkpoints.data()) + 1 : 0; k-- > 0;) {
    const std::vector<ShownRegion>* shown = pictures_->At(k);
    if (!shown || index_.checkpoints[k].frame == 0) continue;
    frame = index_.checkpoints[k].frame;
    return shown;
  }
  return nullptr;
}

bool SeekComposer::Compose(std::size_t frames, FramePicture& out, const std::atomic<bool>* cancel) {
  stats_ = Stats{};
  const RecordingInfo& info = stream_.info();
  frames = std::min(frames, index_.frameCount);
  std::size_t floor = 0;
  const std::vector<ShownRegion>* shown = Floor(frames, floor);
  // A whole picture is the cheaper start: a checkpoint's regions may have to
  // be read from all over the recording.
  PictureSnapshots::Snapshot shot;
  const bool haveShot = snapshots_ && snapshots_->Before(frames, shot);
  if (haveShot) floor = shot.frame;
  if (!ScanBack(frames, floor, cancel)) return false;
  // ScanBack reports Checkpoint for a floor above 0 of either kind, so a snapshot's floor is
  // renamed here. When newer frames cover everything, the snapshot is not restored.
  if (haveShot && stats_.base == Base::Checkpoint) {
    stats_.base = Base::Snapshot;
    if (!snapshots_->Restore(shot, out)) return false;
  } else if (!out.Reset(info.width, info.height)) {
    return false;
  }
  if (stats_.base == Base::Checkpoint && !PaintShown(*shown, out, cancel)) return false;
  return PaintForward(frames, out, cancel);
}

bool SeekComposer::ReadSegment(std::size_t from, std::size_t to, const std::atomic<bool>* cancel) {
  segment_.clear();
  segmentFrames_.clear();
  if (cursor_.Seek(from) != FrameCursor::Step::Frame) return false;
  for (std::size_t f = from; f < to; ++f) {
    if (Cancelled(cancel)) return false;
    ByteSpan span;
    if (cursor_.Next(span) != FrameCursor::Step::Frame) return false;
    ++stats_.framesRead;
    segmentFrames_.push_back(segment_.size());
    for (const RecordRegion& r : ParseFrameRecord(span.data, span.size).regions)
      segment_.push_back(Head(r.x, r.y, r.payload, r.payloadSize));
  }
  // A closing entry lets a frame end where the next begins: frames with 2, 0 and 3 regions give 0,
  // 2, 2, 5.
  segmentFrames_.push_back(segment_.size());
  return true;
}

bool SeekComposer::ScanBack(std::size_t target, std::size_t floor, const std::atomic<bool>* cancel) {
  covered_.Reset(stream_.info().width, stream_.info().height);
  paint_.clear();
  scannedFrom_ = start_ = target;
  std::size_t end = target;
  while (end > floor) {
    // Asking for end - 1 keeps the walk moving: with checkpoints at 40 and 80 and end at 80,
    // asking for 80 itself would give an empty segment again and again.
    const RecordingCheckpoint* cp = index_.Before(end - 1);
    const std::size_t from = std::max(cp ? cp->frame : 0, floor);
    if (!ReadSegment(from, end, cancel)) return false;
    for (std::size_t f = end; f-- > from;) {
      const std::size_t first = segmentFrames_[f - from], last = segmentFrames_[f - from + 1];
      for (std::size_t i = last; i-- > first;) {
        const RegionHead& h = segment_[i];
        // Newer regions are already in covered_, so a region lying wholly under them is not
        // painted. An opaque one joins the cover; a translucent one lets older regions show
        // through.
        const bool paint = !h.empty && (!h.known || !covered_.Covers(h.rect));
        paint_.push_back(paint);
        if (paint && h.opaque) covered_.Add(h.rect);
        // The rest of the frame still needs its flags, as PaintForward counts one per region:
        // regions 5 to 7 with the cover full at 6 leave one 0 for region 5.
        if (!covered_.Full()) continue;
        // Everything before this region lies under the ones after it.
        paint_.insert(paint_.end(), i - first, 0);
        scannedFrom_ = start_ = f;
        stats_.base = Base::Covered;
        return true;
      }
    }
    scannedFrom_ = start_ = from;
    // At a byte a flag the limit is 4 MiB, tested after a whole segment. scannedFrom_ stays at
    // from, so PaintForward knows below which frame there are no flags.
    if (paint_.size() > kMaxScannedRegions) {
      // Painted from the key frame, the older frames against this coverage.
      start_ = 0;
      stats_.base = Base::KeyFrame;
      return true;
    }
    end = from;
  }
  stats_.base = floor > 0 ? Base::Checkpoint : Base::KeyFrame;
  return true;
}

// The regions that show at the checkpoint, oldest first, each read from its
// record; those the frames since cover are left out.
bool SeekComposer::PaintShown(const std::vector<ShownRegion>& shown, FramePicture& out,
                              const std::atomic<bool>* cancel) {
  ParsedRecord parsed;
  std::size_t parsedRecord = 0;
  bool have = false;
  for (const ShownRegion& s : shown) {
    if (covered_.Covers(s.rect)) {
      ++stats_.regionsSkipped;
      continue;
    }
    if (Cancelled(cancel)) return false;
    // Neighbouring regions of one record share a parse. Record 0 is the key frame, and record n is
    // delta frame n - 1.
    if (!have || parsedRecord != s.record) {
      if (s.record == 0) {
        const Bytes& key = stream_.info().keyFrame;
        parsed = ParseFrameRecord(key.data(), key.size());
      } else {
        ByteSpan span;
        if (cursor_.Seek(s.record - 1) != FrameCursor::Step::Frame || cursor_.Next(span) != FrameCursor::Step::Frame)
          return false;
        ++stats_.framesRead;
        parsed = ParseFrameRecord(span.data, span.size);
      }
      parsedRecord = s.record;
      have = true;
    }
    if (s.ordinal >= parsed.regions.size()) continue;
    const RecordRegion& r = parsed.regions[s.ordinal];
    ++stats_.regionsPainted;
    out.Paint(r.x, r.y, r.payload, r.payloadSize);
  }
  return true;
}

void SeekComposer::PaintUncovered(FramePicture& out, std::int32_t x, std::int32_t y, const std::uint8_t* payload,
                                  std::size_t size) {
  const RegionHead h = Head(x, y, payload, size);
  if (h.empty || (h.known && covered_.Covers(h.rect))) {
    ++stats_.regionsSkipped;
    return;
  }
  ++stats_.regionsPainted;
  out.Paint(x, y, payload, size);
}

bool SeekComposer::PaintForward(std::size_t target, FramePicture& out, const std::atomic<bool>* cancel) {
  if (stats_.base == Base::KeyFrame) {
    const Bytes& key = stream_.info().keyFrame;
    for (const RecordRegion& r : ParseFrameRecord(key.data(), key.size()).regions)
      PaintUncovered(out, r.x, r.y, r.payload, r.payloadSize);
  }
  // No frames follow the base, as at target 0 or exactly at the floor.
  if (start_ >= target) return true;
  if (cursor_.Seek(start_) != FrameCursor::Step::Frame) return false;
  // paint_ runs from newest to oldest, so it is read from its end: a frame with regions a, b and a
  // later one with c were stored as c, b, a and come back as a, b, c.
  std::size_t flag = paint_.size();
  for (std::size_t f = start_; f < target; ++f) {
    if (Cancelled(cancel)) return false;
    ByteSpan span;
    if (cursor_.Next(span) != FrameCursor::Step::Frame) return false;
    ++stats_.framesRead;
    for (const RecordRegion& r : ParseFrameRecord(span.data, span.size).regions) {
      if (f < scannedFrom_) {
        PaintUncovered(out, r.x, r.y, r.payload, r.payloadSize);
        continue;
      }
      // The same bytes give the same regions as on the way back; a missing
      // flag would only mean painting more.
      const bool paint = flag == 0 || paint_[--flag];
      if (!paint || r.payloadSize == 0) {
        ++stats_.regionsSkipped;
        continue;
      }
      ++stats_.regionsPainted;
      out.Paint(r.x, r.y, r.payload, r.payloadSize);
    }
  }
  return true;
}

std::size_t SeekComposer::MemoryBytes() const {
  return sizeof(*this) + cursor_.MemoryBytes() + paint_.capacity() + segment_.capacity() * sizeof(RegionHead) +
         segmentFrames_.capacity() * sizeof(std::size_t);
}

}  // namespace korv
