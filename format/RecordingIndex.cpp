#include "format/RecordingIndex.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "format/CompressedBlock.h"
#include "format/Separators.h"

namespace korv {
namespace {

constexpr std::size_t kSep = 14;
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kUnassigned = std::numeric_limits<std::size_t>::max();

using Status = ResumableInflater::Status;

// Inflates the payload once, splitting it as PayloadScanner does (the same
// left-to-right scan for either separator) but keeping only positions, the
// frame count and fields 2 to 6, and laying checkpoints on the way.
class PayloadPass {
 public:
  PayloadPass(const StreamLimits& limits, RecordingIndex& index, Bytes (&trailer)[5])
      : limits_(limits),
        index_(index),
        trailer_(trailer),
        syncSpacing_(std::max<std::uint64_t>(limits.checkpointSpacing / 2, 1)),
        windowSpacing_(std::max<std::uint64_t>(limits.checkpointSpacing * 2, 1)) {}

  PayloadPassResult Run(const ByteSource& source, std::uint64_t blockAt, std::uint64_t blockSize,
                        const ProgressFn& progress, const std::atomic<bool>* cancel) {
    std::uint8_t header[8];
    const std::size_t headerSize = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, 8));
    if (source.Read(blockAt, header, headerSize) != headerSize) return Failed();
    const std::uint32_t cap = DecompressCap(header, headerSize);
    if (cap == 0 || inf_.Start(source, blockAt + 8, blockSize - 8, true) != Status::Ok) return Failed();
    buf_.resize(kSep + kChunk);
    const std::uint64_t declared = cap / 2;
    std::size_t shown = 0;
    for (;;) {
      if (cancel && cancel->load(std::memory_order_relaxed)) {
        PayloadPassResult r = Failed();
        r.cancelled = true;
        return r;
      }
      // Output past twice the declared length is cut there, whatever follows.
      if (decoded_ == cap) break;
      std::size_t got = 0;
      const Status st = inf_.Inflate(buf_.data() + carry_, std::min<std::uint64_t>(kChunk, cap - decoded_), got, true);
      // After a retry the bytes up to handed_ come again: they were scanned.
      const std::size_t replayed = static_cast<std::size_t>(std::min<std::uint64_t>(got, handed_ - decoded_));
      decoded_ += got;
      if (got > replayed) {
        std::memmove(buf_.data() + carry_, buf_.data() + carry_ + replayed, got - replayed);
        Scan(got - replayed);
      }
      if (overLimit_) return Failed();
      if (progress && declared > 0) {
        const std::size_t percent = static_cast<std::size_t>(std::min<std::uint64_t>(decoded_ * 100 / declared, 100));
        // A retry goes back a little; the bar does not.
        if (percent > shown) progress(shown = percent, 100);
      }
      if (decoded_ == cap) break;
      if (st == Status::Ok) continue;
      if (st == Status::BlockEnd) {
        if (!AtBlockEnd()) return Failed();
        continue;
      }
      if (st == Status::StreamEnd) break;
      if (st == Status::Corrupt && Retry()) continue;
      return Failed();
    }
    EndOfPayload();
    if (overLimit_) return Failed();
    index_.checkpoints.erase(std::remove_if(index_.checkpoints.begin(), index_.checkpoints.end(),
                                            [&](const RecordingCheckpoint& c) { return c.frame >= index_.frameCount; }),
                             index_.checkpoints.end());
    PayloadPassResult r;
    if (fieldCount_ != 6) {
      r.error = LoadError::PayloadPieces;
      r.pieces = fieldCount_;
    }
    return r;
  }

 private:
  PayloadPassResult Failed() {
    index_ = RecordingIndex{};
    for (Bytes& f : trailer_) f.clear();
    PayloadPassResult r;
    r.error = LoadError::PayloadPieces;
    r.pieces = 0;
    return r;
  }

  // ---- splitting ------------------------------------------------------------

  // Scans buf_[0, carry_ + fresh): the carried bytes, then `fresh` new ones.
  void Scan(std::size_t fresh) {
    const std::string_view field = FieldSeparator();
    const std::string_view frame = FrameSeparator();
    const std::uint8_t* b = buf_.data();
    const std::size_t len = carry_ + fresh;
    const std::uint64_t base = handed_ - carry_;
    std::size_t i = 0, kept = 0;
    while (len >= kSep && i + kSep <= len) {
      const void* hit = std::memchr(b + i, field[0], len - kSep + 1 - i);
      if (!hit) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b);
      const bool isField = std::memcmp(b + i, field.data(), kSep) == 0;
      const bool isFrame = !isField && inField1_ && std::memcmp(b + i, frame.data(), kSep) == 0;
      if (!isField && !isFrame) {
        ++i;
        continue;
      }
      Keep(b + kept, i - kept);
      if (isFrame) {
        FrameEnded(base + i);
      } else {
        FieldEnded(base + i);
      }
      i += kSep;
      kept = i;
    }
    // The last 13 bytes may begin a separator that the next output ends.
    const std::size_t carryFrom = std::max(kept, len >= kSep - 1 ? len - (kSep - 1) : std::size_t{0});
    Keep(b + kept, carryFrom - kept);
    carry_ = len - carryFrom;
    std::memmove(buf_.data(), b + carryFrom, carry_);
    handed_ += fresh;
  }

  // Bytes of the current piece: kept when it is one of fields 2 to 6.
  void Keep(const std::uint8_t* p, std::size_t n) {
    if (n == 0 || inField1_ || fieldCount_ < 1 || fieldCount_ > 5) return;
    Bytes& f = trailer_[fieldCount_ - 1];
    if (f.size() + n > limits_.maxFieldBytes) {
      overLimit_ = true;
      return;
    }
    f.insert(f.end(), p, p + n);
  }

  void FrameDone(std::uint64_t end) {
    ++frames_;
    index_.largestFrame = std::max(index_.largestFrame, static_cast<std::size_t>(end - pieceStart_));
  }

  void FrameEnded(std::uint64_t at) {
    FrameDone(at);
    pieceStart_ = at + kSep;
    // Checkpoints waiting for a frame start get this one; if field 1 ends
    // right here it is no frame, and they are dropped at the end.
    for (std::size_t k = firstPending_; k < index_.checkpoints.size(); ++k) {
      index_.checkpoints[k].frame = frames_;
      index_.checkpoints[k].skip = pieceStart_ - index_.checkpoints[k].out;
    }
    firstPending_ = index_.checkpoints.size();
  }

  void FieldEnded(std::uint64_t at) {
    if (inField1_) {
      // The remainder of field 1 after its last FrameSeparator is a frame
      // only when it is not empty.
      if (at > pieceStart_) FrameDone(at);
      index_.frameCount = frames_;
      inField1_ = false;
    }
    ++fieldCount_;
    pieceStart_ = fieldStart_ = at + kSep;
  }

  void EndOfPayload() {
    Keep(buf_.data(), carry_);
    const std::uint64_t total = handed_;
    if (inField1_) {
      if (total > pieceStart_) FrameDone(total);
      index_.frameCount = frames_;
    }
    // The remainder after the last FieldSeparator is a field when not empty.
    if (total > fieldStart_) ++fieldCount_;
  }

  // ---- checkpoints ------------------------------------------------------------

  bool AtBlockEnd() {
    if (!inField1_ || decoded_ != handed_ || decoded_ == 0 || inf_.InLastBlock()) return true;
    const std::uint64_t since = decoded_ - lastCheckpoint_;
    if (inf_.AtFlushMarker() && since >= syncSpacing_) {
      // Inflate on from here with no history: if the data does refer back
      // past the marker, Retry finds out and keeps the window after all.
      fresh_.active = true;
      fresh_.point = inf_.Point(true);
      fresh_.out = decoded_;
      fresh_.checksum = inf_.Checksum();
      RecordingCheckpoint cp;
      cp.point.in = fresh_.point.in;
      cp.out = decoded_;
      Add(std::move(cp));
      return inf_.Resume(InflatePoint{fresh_.point.in, 0, {}}) == Status::Ok;
    }
    if (since >= windowSpacing_) {
      RecordingCheckpoint cp;
      cp.point = inf_.Point(true);
      cp.out = decoded_;
      Add(std::move(cp));
    }
    return true;
  }

  void Add(RecordingCheckpoint cp) {
    cp.frame = kUnassigned;
    lastCheckpoint_ = cp.out;
    index_.checkpoints.push_back(std::move(cp));
    while (!index_.checkpoints.empty() && index_.MemoryBytes() > limits_.maxCheckpointBytes) Thin();
  }

  // Every second checkpoint goes, and they come half as often from now on.
  void Thin() {
    std::vector<RecordingCheckpoint>& c = index_.checkpoints;
    std::size_t w = 0;
    for (std::size_t r = 0; r < c.size(); r += 2) c[w++] = std::move(c[r]);
    c.resize(w == c.size() ? 0 : w);
    c.shrink_to_fit();
    syncSpacing_ *= 2;
    windowSpacing_ *= 2;
    firstPending_ = static_cast<std::size_t>(
        std::find_if(c.begin(), c.end(), [](const RecordingCheckpoint& k) { return k.frame == kUnassigned; }) -
        c.begin());
  }

  // A fresh start at a flush marker met data that refers back past it (a
  // sync flush rather than a full one, or damage): inflate the segment again
  // with the window, which the checkpoint then keeps. Checkpoints laid since
  // may hold short windows and go.
  bool Retry() {
    if (!fresh_.active) return false;
    fresh_.active = false;
    std::vector<RecordingCheckpoint>& c = index_.checkpoints;
    auto it = std::lower_bound(c.begin(), c.end(), fresh_.out,
                               [](const RecordingCheckpoint& k, std::uint64_t out) { return k.out < out; });
    if (it != c.end() && it->out == fresh_.out) {
      it->point.window = fresh_.point.window;
      ++it;
    }
    c.erase(it, c.end());
    firstPending_ = std::min(firstPending_, c.size());
    lastCheckpoint_ = fresh_.out;
    if (inf_.Resume(fresh_.point) != Status::Ok) return false;
    inf_.SetChecksum(fresh_.checksum);
    decoded_ = fresh_.out;
    return true;
  }

  const StreamLimits& limits_;
  RecordingIndex& index_;
  Bytes (&trailer_)[5];
  ResumableInflater inf_;

  Bytes buf_;  // carried bytes, then new output
  std::size_t carry_ = 0;
  std::uint64_t handed_ = 0;   // payload bytes scanned or carried
  std::uint64_t decoded_ = 0;  // payload offset of the inflater's next byte
  bool inField1_ = true;
  std::size_t fieldCount_ = 0;
  std::uint64_t pieceStart_ = 0;  // where the current frame (in field 1) or field starts
  std::uint64_t fieldStart_ = 0;
  std::size_t frames_ = 0;
  bool overLimit_ = false;

  std::size_t firstPending_ = 0;  // checkpoints from here on wait for a frame start
  std::uint64_t lastCheckpoint_ = 0;
  std::uint64_t syncSpacing_;
  std::uint64_t windowSpacing_;
  struct {
    bool active = false;
    InflatePoint point;  // with the window before it
    std::uint64_t out = 0;
    std::uint32_t checksum = 0;
  } fresh_;
};

}  // namespace

const RecordingCheckpoint* RecordingIndex::Before(std::size_t frame) const {
  auto it = std::upper_bound(checkpoints.begin(), checkpoints.end(), frame,
                             [](std::size_t f, const RecordingCheckpoint& c) { return f < c.frame; });
  return it == checkpoints.begin() ? nullptr : &*(it - 1);
}

std::size_t RecordingIndex::MemoryBytes() const {
  std::size_t n = sizeof(*this) + checkpoints.capacity() * sizeof(RecordingCheckpoint);
  for (const RecordingCheckpoint& c : checkpoints) n += c.point.window.capacity();
  return n;
}

PayloadPassResult IndexPayload(const ByteSource& source, std::uint64_t blockAt, std::uint64_t blockSize,
                               const StreamLimits& limits, RecordingIndex& index, Bytes (&trailer)[5],
                               const ProgressFn& progress, const std::atomic<bool>* cancel) {
  index = RecordingIndex{};
  for (Bytes& f : trailer) f.clear();
  try {
    PayloadPass pass(limits, index, trailer);
    return pass.Run(source, blockAt, blockSize, progress, cancel);
  } catch (...) {
    // Out of memory: as if the payload had not decompressed.
    index = RecordingIndex{};
    for (Bytes& f : trailer) f.clear();
    PayloadPassResult r;
    r.error = LoadError::PayloadPieces;
    r.outOfMemory = true;
    return r;
  }
}

}  // namespace korv
