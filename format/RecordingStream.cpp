#include "format/RecordingStream.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "format/CompressedBlock.h"
#include "format/ResumableInflater.h"
#include "format/Separators.h"
#include "format/Split.h"

namespace korv {
namespace {

constexpr std::size_t kSep = 14;
constexpr std::size_t kTailStep = 64 * 1024;
// A few candidates for the flush point before field 2; more would mean a
// crafted file, which then takes the full pass.
constexpr int kMaxTailAttempts = 16;

using Status = ResumableInflater::Status;

Text AsText(const Bytes& b) {
  // Texts end at their first NUL.
  const auto end = std::find(b.begin(), b.end(), std::uint8_t{0});
  return Text(b.begin(), end);
}

bool IsEmptyBlock(const Bytes& b) { return b.size() == 8 && LoadU32(b.data(), 8, 0) == kCompressedBlockMagic && LoadU32(b.data(), 8, 4) == 0; }

bool SameInfo(const RecordingInfo& a, const RecordingInfo& b) {
  return a.intervalMs == b.intervalMs && a.title == b.title && a.width == b.width && a.height == b.height &&
         a.durationMs == b.durationMs && a.keyFrame == b.keyFrame;
}

}  // namespace

bool ParseRecordingInfo(const Bytes* f, std::size_t maxKeyFrame, RecordingInfo& info) {
  info = RecordingInfo{};
  info.intervalMs = LoadI32(f[0].data(), f[0].size(), 0);
  info.title = AsText(f[1]);
  const Bytes sizeText = ToBytes(AsText(f[2]));
  const std::vector<ByteSpan> items = SplitSpans(sizeText.data(), sizeText.size(), FrameSeparator());
  if (items.size() > 0) info.width = LeadingInt(items[0].View());
  if (items.size() > 1) info.height = LeadingInt(items[1].View());
  info.durationMs = LoadI32(f[3].data(), f[3].size(), 0);
  bool tooLong = false;
  const bool ok = DecompressStream(f[4].data(), f[4].size(), [&](const std::uint8_t* p, std::size_t n) {
    if (n > maxKeyFrame - info.keyFrame.size()) {
      tooLong = true;
      return false;
    }
    info.keyFrame.insert(info.keyFrame.end(), p, p + n);
    return true;
  });
  if (tooLong) return false;
  if (!ok) info.keyFrame.clear();
  return true;
}

RecordingStream::RecordingStream() = default;
RecordingStream::~RecordingStream() = default;

LoadError RecordingStream::Fail(LoadError error, std::size_t pieces) {
  error_ = error;
  pieces_ = pieces;
  info_ = RecordingInfo{};
  index_.reset();
  return error;
}

LoadError RecordingStream::Open(const std::uint8_t* data, std::size_t size, const ProgressFn& progress,
                                const StreamLimits& limits) {
  block_ = nullptr;
  blockSize_ = 0;
  cap_ = 0;
  containerCounted_ = true;
  limits_ = limits;
  try {
    index_.reset();
    // First the quick open: the bytes up to the first separator and the
    // tail, which is all a cold file needs to read for its first frame. The
    // rest of the container rule then waits for Index(), like the frames.
    const std::size_t first = FindSeparator(data, size, 0, ContainerSeparator());
    if (first < size) {
      block_ = data + first + kSep;
      blockSize_ = size - first - kSep;
      cap_ = DecompressCap(block_, blockSize_);
      containerCounted_ = false;
    }
    if (first == size || cap_ == 0 || !OpenAtFlushPoint()) {
      ByteSpan block;
      const std::size_t pieces = CountPieces(data, size, ContainerSeparator(), &block);
      if (pieces != 2) return Fail(LoadError::ContainerPieces, pieces);
      block_ = block.data;
      blockSize_ = block.size;
      cap_ = DecompressCap(block_, blockSize_);
      containerCounted_ = true;
      if (cap_ == 0) return Fail(LoadError::PayloadPieces, 0);
      auto index = std::make_unique<RecordingIndex>();
      Bytes trailer[5];
      const PayloadPassResult r = IndexPayload(block_, blockSize_, limits_, *index, trailer, progress);
      if (r.error != LoadError::None) return Fail(r.error, r.pieces);
      if (!ParseRecordingInfo(trailer, limits_.maxKeyFrameBytes, info_)) return Fail(LoadError::PayloadPieces, 0);
      index_ = std::move(index);
    }
    error_ = LoadError::None;
    pieces_ = 0;
    if (progress) progress(100, 100);
    return error_;
  } catch (...) {
    // Out of memory: as if the payload had not decompressed.
    return Fail(LoadError::PayloadPieces, 0);
  }
}

// Looks back from the end of the zlib stream for the 00 00 FF FF of a full
// flush from which a raw inflater gives exactly fields 2 to 6 as our writer
// puts them (five fields each followed by FieldSeparator, 4-byte interval
// and time, a key frame that decompresses) and ends the deflate data right
// before the Adler-32. The checksum needs the whole payload: Index checks it.
bool RecordingStream::OpenAtFlushPoint() {
  const std::uint8_t* z = zlibData();
  const std::size_t zn = zlibSize();
  if (zn < 2 + 4 + 1 + 4) return false;
  ResumableInflater inf;
  if (inf.Start(z, zn, false) != Status::Ok) return false;
  const std::uint64_t maxTail = std::min<std::uint64_t>(5 * (std::uint64_t{limits_.maxFieldBytes} + kSep), cap_);
  const std::uint64_t reach = maxTail + maxTail / 8 + 4096;  // beyond what deflate can grow
  const std::size_t last = zn - 4 - 1 - 4;                    // the marker, a byte of data, the checksum
  const std::size_t first = last > reach + 2 ? static_cast<std::size_t>(last - reach) : 2;
  int attempts = 0;
  for (std::size_t c = last + 1; c-- > first;) {
    if (z[c + 3] != 0xFF || z[c + 2] != 0xFF || z[c + 1] != 0 || z[c] != 0) continue;
    if (TryTail(inf, c + 4, maxTail)) return true;
    if (++attempts == kMaxTailAttempts) return false;
  }
  return false;
}

bool RecordingStream::TryTail(ResumableInflater& inf, std::size_t at, std::uint64_t maxTail) {
  if (inf.Resume(InflatePoint{at, 0, {}}) != Status::Ok) return false;
  Bytes tail;
  for (;;) {
    if (tail.size() >= maxTail) return false;
    const std::size_t have = tail.size();
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kTailStep, maxTail - have));
    tail.resize(have + room);
    std::size_t got = 0;
    const Status st = inf.Inflate(tail.data() + have, room, got);
    tail.resize(have + got);
    if (st == Status::StreamEnd) break;
    if (st != Status::Ok && st != Status::BlockEnd) return false;
  }
  if (inf.InPosition() != zlibSize() - 4) return false;
  const std::string_view field = FieldSeparator();
  if (tail.size() < kSep || std::memcmp(tail.data() + tail.size() - kSep, field.data(), kSep) != 0) return false;
  const std::vector<ByteSpan> spans = SplitSpans(tail.data(), tail.size(), field);
  if (spans.size() != 5 || spans[0].size != 4 || spans[3].size != 4) return false;
  Bytes fields[5];
  for (std::size_t k = 0; k < 5; ++k) fields[k] = spans[k].ToBytes();
  RecordingInfo info;
  if (!ParseRecordingInfo(fields, limits_.maxKeyFrameBytes, info)) return false;
  if (info.keyFrame.empty() && !IsEmptyBlock(fields[4])) return false;
  info_ = std::move(info);
  return true;
}

PayloadPassResult RecordingStream::Index(RecordingIndex& index, const ProgressFn& progress,
                                         const std::atomic<bool>* cancel) const {
  PayloadPassResult r;
  index = RecordingIndex{};
  if (error_ != LoadError::None) {
    r.error = error_;
    r.pieces = pieces_;
    return r;
  }
  try {
    if (!containerCounted_) {
      // The first separator was found at open; the block holds no other.
      const std::size_t pieces = 1 + CountPieces(block_, blockSize_, ContainerSeparator());
      if (pieces != 2) {
        r.error = LoadError::ContainerPieces;
        r.pieces = pieces;
        return r;
      }
    }
    Bytes trailer[5];
    r = IndexPayload(block_, blockSize_, limits_, index, trailer, progress, cancel);
    if (r.error != LoadError::None) return r;
    RecordingInfo info;
    if (ParseRecordingInfo(trailer, limits_.maxKeyFrameBytes, info) && SameInfo(info, info_)) return r;
  } catch (...) {
  }
  index = RecordingIndex{};
  r = PayloadPassResult{};
  r.error = LoadError::PayloadPieces;
  return r;
}

std::size_t RecordingStream::MemoryBytes() const {
  std::size_t n = sizeof(*this) + info_.keyFrame.capacity() + info_.title.capacity();
  if (index_) n += index_->MemoryBytes();
  return n;
}

}  // namespace korv
