/*
 * Replays the regions of a recording in painting order and tracks, row by row, which one painted
 * each column last. Build drives the pass: it applies the key frame and then each delta frame, and
 * on reaching a checkpoint has Record copy the regions still visible. Owner numbers tie the runs
 * in rows_ to the rectangles in owners_, and a run's owner must stay in that map as long as the
 * run exists. At serves the lists afterwards.
 */
#include "player/PictureIndex.h"

#include <algorithm>

#include "format/FrameCursor.h"
#include "format/FrameRecordReader.h"
#include "player/PayloadShape.h"

namespace korv {
namespace {

// More regions than this at one checkpoint would cost a seek more reads
// than going through the frames.
constexpr std::size_t kMaxShown = 1024;
// Owners tolerated between checkpoints before ApplyRecord compacts. If a compaction leaves 50000,
// the next waits for more than 100000, so a picture with many live regions is not scanned again
// for each record.
constexpr std::size_t kMaxOwners = 64 * 1024;

}  // namespace

void PictureIndex::Reset(std::int32_t width, std::int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  rows_.assign(static_cast<std::size_t>(height_), {});
  owners_.clear();
  nextOwner_ = 0;
  lastLive_ = 0;
  unknown_ = false;
}

// Expects a rectangle already clipped and not empty, since y indexes rows_ directly. Runs in a row
// stay sorted and disjoint: painting B over columns 30 to 50 of A's 0 to 100 leaves A 0-30, B
// 30-50, A 50-100.
void PictureIndex::Paint(std::uint64_t owner, const PixelRect& r) {
  const auto x0 = static_cast<std::int32_t>(r.x0), x1 = static_cast<std::int32_t>(r.x1);
  for (std::int64_t y = r.y0; y < r.y1; ++y) {
    std::vector<Run>& runs = rows_[static_cast<std::size_t>(y)];
    // Finds the first run that ends beyond x0; a run ending exactly at x0 only touches the new one
    // and is left alone.
    auto first = std::lower_bound(runs.begin(), runs.end(), x0, [](const Run& run, std::int32_t x) { return run.x1 <= x; });
    auto last = first;
    while (last != runs.end() && last->x0 < x1) ++last;
    // The parts of the first and last runs that stick out stay theirs.
    Run parts[3];
    // The leftovers are copied out before the erase below, which destroys the runs they come from.
    // One run split in the middle gives the maximum of three parts.
    int n = 0;
    if (first != last && first->x0 < x0) parts[n++] = {first->x0, x0, first->owner};
    parts[n++] = {x0, x1, owner};
    if (first != last && std::prev(last)->x1 > x1) parts[n++] = {x1, std::prev(last)->x1, std::prev(last)->owner};
    first = runs.erase(first, last);
    runs.insert(first, parts, parts + n);
  }
}

void PictureIndex::Apply(std::size_t record, std::uint32_t ordinal, const RecordRegion& region) {
  if (region.payloadSize == 0) return;  // the view paints nothing
  PayloadShape shape;
  if (!ReadPayloadShape(region.payload, region.payloadSize, shape) || !shape.opaque) {
    // What lies beneath may show through, or the extent is unknown, so the runs no longer describe
    // the picture.
    unknown_ = true;
    return;
  }
  // The sums are 64-bit so that a large x or y cannot overflow. A region at x = -10, 50 wide, is
  // clipped to columns 0 to 40.
  PixelRect r{std::clamp<std::int64_t>(region.x, 0, width_), std::clamp<std::int64_t>(region.y, 0, height_),
              std::clamp<std::int64_t>(static_cast<std::int64_t>(region.x) + shape.width, 0, width_),
              std::clamp<std::int64_t>(static_cast<std::int64_t>(region.y) + shape.height, 0, height_)};
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
  // An opaque region over the whole picture hides whatever made it unknown.
  if (r.x0 == 0 && r.y0 == 0 && r.x1 == width_ && r.y1 == height_) unknown_ = false;
  const std::uint64_t owner = nextOwner_++;
  owners_[owner] = ShownRegion{record, ordinal, r};
  Paint(owner, r);
}

void PictureIndex::ApplyRecord(std::size_t record, const std::uint8_t* data, std::size_t size) {
  const ParsedRecord parsed = ParseFrameRecord(data, size);
  for (std::size_t i = 0; i < parsed.regions.size(); ++i) Apply(record, static_cast<std::uint32_t>(i), parsed.regions[i]);
  // Many small frames between two checkpoints would pile up regions long painted over.
  if (owners_.size() > std::max(kMaxOwners, 2 * lastLive_)) lastLive_ = Compact().size();
}

// Owners are collected from the runs, where one region appears at least once per row it shows in,
// hence the sort and unique. Sorting by number also restores painting order.
std::vector<std::uint64_t> PictureIndex::Compact() {
  std::vector<std::uint64_t> live;
  for (const std::vector<Run>& runs : rows_)
    for (const Run& run : runs) live.push_back(run.owner);
  std::sort(live.begin(), live.end());
  live.erase(std::unique(live.begin(), live.end()), live.end());
  std::unordered_map<std::uint64_t, ShownRegion> kept;
  for (std::uint64_t o : live) kept.emplace(o, owners_.at(o));
  owners_.swap(kept);
  return live;
}

void PictureIndex::Record(std::size_t checkpoint) {
  const std::vector<std::uint64_t> live = Compact();
  lastLive_ = live.size();
  // The entry stays empty, which At reports as null. The compaction above has already trimmed the
  // owners by then.
  if (unknown_ || live.size() > kMaxShown) return;
  // Owners are numbered in painting order, so the list is oldest first.
  std::vector<ShownRegion> shown;
  shown.reserve(live.size());
  for (std::uint64_t o : live) shown.push_back(owners_.at(o));
  shown_[checkpoint] = std::move(shown);
}

bool PictureIndex::Build(const RecordingStream& stream, const RecordingIndex& index, const std::atomic<bool>* cancel) {
  Reset(stream.info().width, stream.info().height);
  shown_.assign(index.checkpoints.size(), std::nullopt);
  const Bytes& key = stream.info().keyFrame;
  ApplyRecord(0, key.data(), key.size());
  FrameCursor cursor(stream);
  cursor.SetIndex(&index);
  std::size_t next = 0;  // the next checkpoint to record
  for (std::size_t frame = 0;; ++frame) {
    // The picture after `frame` frames is the one at these checkpoints.
    for (; next < index.checkpoints.size() && index.checkpoints[next].frame <= frame; ++next) {
      // A checkpoint whose frame was already passed is skipped and stays unknown; several at the
      // same frame are each recorded.
      if (index.checkpoints[next].frame == frame) Record(next);
    }
    // Relaxed order is enough, as only the flag itself is read here. Checkpoints recorded before a
    // cancel keep their lists.
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    ByteSpan span;
    const FrameCursor::Step step = cursor.Next(span);
    if (step == FrameCursor::Step::End) return true;
    if (step == FrameCursor::Step::Error) return false;
    // Record 0 is the key frame, so the delta frame read at frame = 0 becomes record 1.
    ApplyRecord(frame + 1, span.data, span.size);
  }
}

// The pointer leads into shown_, so it must not be kept across another Build.
const std::vector<ShownRegion>* PictureIndex::At(std::size_t checkpoint) const {
  if (checkpoint >= shown_.size() || !shown_[checkpoint]) return nullptr;
  return &*shown_[checkpoint];
}

// An estimate: runs and shown lists count by capacity, since vectors hold on to storage they have
// grown into.
std::size_t PictureIndex::MemoryBytes() const {
  std::size_t n = sizeof(*this) + owners_.size() * (sizeof(ShownRegion) + 32);
  for (const auto& runs : rows_) n += runs.capacity() * sizeof(Run);
  for (const auto& s : shown_)
    if (s) n += s->capacity() * sizeof(ShownRegion);
  return n;
}

}  // namespace korv
