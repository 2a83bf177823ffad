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
constexpr std::uint64_t kTailExtra = 1u << 20;
constexpr std::size_t kScanChunk = 1u << 20;

using Status = ResumableInflater::Status;

Text AsText(const Bytes& b) {
  // Texts end at their first NUL.
  const auto end = std::find(b.begin(), b.end(), std::uint8_t{0});
  return Text(b.begin(), end);
}

bool IsEmptyBlock(const Bytes& b) {
  return b.size() == 8 && LoadU32(b.data(), 8, 0) == kCompressedBlockMagic && LoadU32(b.data(), 8, 4) == 0;
}

// Where the first ContainerSeparator starts, or the size.
std::uint64_t FindFirstSeparator(const ByteSource& source) {
  const std::uint64_t size = source.Size();
  const std::string_view sep = ContainerSeparator();
  if (const std::uint8_t* view = source.View(0)) {
    return FindSeparator(view, static_cast<std::size_t>(size), 0, sep);
  }
  Bytes chunk(kScanChunk);
  // Chunks overlap by 13 bytes, so that no separator falls between two.
  for (std::uint64_t at = 0; size - at >= kSep;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kScanChunk, size - at));
    if (source.Read(at, chunk.data(), n) != n) return size;
    const std::size_t hit = FindSeparator(chunk.data(), n, 0, sep);
    if (hit < n) return at + hit;
    if (at + n == size) break;
    at += n - (kSep - 1);
  }
  return size;
}

// The container pieces of [from, from + size) of the source, as CountPieces
// gives them, with the places of the first two. A source that cannot be read
// whole counts as empty, as a file that cannot be read does.
struct ContainerScan {
  std::size_t pieces = 0;
  std::uint64_t firstSize = 0;
  std::uint64_t secondAt = 0, secondSize = 0;
};
ContainerScan CountContainer(const ByteSource& source, std::uint64_t from, std::uint64_t size) {
  ContainerScan c;
  if (const std::uint8_t* view = source.View(from)) {
    ByteSpan first, second;
    c.pieces = CountPieces(view, static_cast<std::size_t>(size), ContainerSeparator(), &second, &first);
    c.firstSize = first.size;
    if (c.pieces >= 2) {
      c.secondAt = from + static_cast<std::uint64_t>(second.data - view);
      c.secondSize = second.size;
    }
    return c;
  }
  std::uint64_t bytes[2] = {0, 0};
  SplitStream split(ContainerSeparator(), [&](std::size_t piece, const std::uint8_t*, std::size_t n) {
    if (piece < 2) bytes[piece] += n;
  });
  Bytes chunk(kScanChunk);
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kScanChunk, size - at));
    if (source.Read(from + at, chunk.data(), n) != n) return ContainerScan{};
    split.Feed(chunk.data(), n);
    at += n;
  }
  c.pieces = split.End();
  c.firstSize = bytes[0];
  c.secondAt = from + bytes[0] + kSep;
  c.secondSize = bytes[1];
  return c;
}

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
  span_ = std::make_unique<SpanSource>(data, size);
  return Open(*span_, progress, limits);
}

LoadError RecordingStream::Open(const ByteSource& source, const ProgressFn& progress, const StreamLimits& limits) {
  if (&source != span_.get()) span_.reset();
  source_ = &source;
  blockAt_ = blockSize_ = 0;
  cap_ = 0;
  containerCounted_ = true;
  limits_ = limits;
  outOfMemory_ = false;
  try {
    index_.reset();
    // First the quick open: the bytes up to the first separator and the
    // tail, which is all a cold file needs to read for its first frame. The
    // rest of the container rule then waits for Index(), like the frames.
    const std::uint64_t size = source.Size();
    const std::uint64_t first = FindFirstSeparator(source);
    if (first < size) {
      blockAt_ = first + kSep;
      blockSize_ = size - blockAt_;
      cap_ = BlockCap();
      containerCounted_ = false;
    }
    if (first == size || cap_ == 0 || !OpenAtFlushPoint()) {
      const ContainerScan c = CountContainer(source, 0, size);
      if (c.pieces != 2) return Fail(LoadError::ContainerPieces, c.pieces);
      blockAt_ = c.secondAt;
      blockSize_ = c.secondSize;
      cap_ = BlockCap();
      containerCounted_ = true;
      if (cap_ == 0) return Fail(LoadError::PayloadPieces, 0);
      auto index = std::make_unique<RecordingIndex>();
      Bytes trailer[5];
      const PayloadPassResult r = IndexPayload(source, blockAt_, blockSize_, limits_, *index, trailer, progress);
      if (r.error != LoadError::None) {
        Fail(r.error, r.pieces);
        outOfMemory_ = r.outOfMemory;
        return error_;
      }
      if (!ParseRecordingInfo(trailer, limits_.maxKeyFrameBytes, info_)) return Fail(LoadError::PayloadPieces, 0);
      index_ = std::move(index);
    }
    error_ = LoadError::None;
    pieces_ = 0;
    if (progress) progress(100, 100);
    return error_;
  } catch (...) {
    // Out of memory: as if the payload had not decompressed.
    Fail(LoadError::PayloadPieces, 0);
    outOfMemory_ = true;
    return error_;
  }
}

std::uint32_t RecordingStream::BlockCap() const {
  std::uint8_t header[8];
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, 8));
  if (source_->Read(blockAt_, header, n) != n) return 0;
  return DecompressCap(header, n);
}

// Looks back from the end of the zlib stream for the 00 00 FF FF of a full
// flush from which a raw inflater gives exactly fields 2 to 6 as our writer
// puts them (five fields each followed by FieldSeparator, 4-byte interval
// and time, a key frame that decompresses) and ends the deflate data right
// before the Adler-32. The checksum needs the whole payload: Index checks it.
bool RecordingStream::OpenAtFlushPoint() {
  const std::uint64_t zn = zlibSize();
  if (zn < 2 + 4 + 1 + 4) return false;
  ResumableInflater inf;
  if (inf.Start(*source_, zlibOffset(), zn, false) != Status::Ok) return false;
  // Our writer's tail is the key frame block and a few short fields; a
  // longer one (or a false candidate that inflates on and on) is left to the
  // full pass.
  const std::uint64_t maxTail = std::min<std::uint64_t>(std::uint64_t{limits_.maxFieldBytes} + kTailExtra, cap_);
  const std::uint64_t reach = maxTail + maxTail / 8 + 4096;  // beyond what deflate can grow
  // Marker positions: from 2 (after the header) to `last`, which leaves a
  // byte of deflate data and the checksum after the marker.
  const std::uint64_t last = zn - 4 - 1 - 4;
  const std::uint64_t first = last > reach + 2 ? last - reach : 2;
  int attempts = 0;
  bool found = false;
  ScanBackward(zlibOffset() + first, zlibOffset() + last + 4, [&](std::uint64_t at) {
    if (TryTail(inf, at - zlibOffset() + 4, maxTail)) {
      found = true;
      return false;
    }
    return ++attempts < kMaxTailAttempts;
  });
  return found;
}

// Calls onMarker(offset) for each 00 00 FF FF lying within [from, to) of the
// source, from the last one back, until it returns false.
template <typename OnMarker>
void RecordingStream::ScanBackward(std::uint64_t from, std::uint64_t to, OnMarker onMarker) const {
  auto scan = [&](const std::uint8_t* p, std::uint64_t at, std::size_t n) {
    for (std::size_t c = n - 3; c-- > 0;) {
      if (p[c + 3] != 0xFF || p[c + 2] != 0xFF || p[c + 1] != 0 || p[c] != 0) continue;
      if (!onMarker(at + c)) return false;
    }
    return true;
  };
  if (to - from < 4) return;
  if (const std::uint8_t* view = source_->View(from)) {
    scan(view, from, static_cast<std::size_t>(to - from));
    return;
  }
  Bytes chunk(kScanChunk);
  // Chunks overlap by 3 bytes, so that no marker falls between two.
  for (std::uint64_t hi = to; hi - from >= 4;) {
    const std::uint64_t lo = hi - from > kScanChunk ? hi - kScanChunk : from;
    const std::size_t n = static_cast<std::size_t>(hi - lo);
    if (source_->Read(lo, chunk.data(), n) != n || !scan(chunk.data(), lo, n)) return;
    if (lo == from) return;
    hi = lo + 3;
  }
}

bool RecordingStream::TryTail(ResumableInflater& inf, std::uint64_t at, std::uint64_t maxTail) try {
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
} catch (...) {
  return false;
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
    std::uint64_t blockSize = blockSize_;
    if (!containerCounted_) {
      // The first separator was found at open; the rest may hold more.
      const ContainerScan c = CountContainer(*source_, blockAt_, blockSize_);
      if (1 + c.pieces != 2) {
        r.error = LoadError::ContainerPieces;
        r.pieces = 1 + c.pieces;
        return r;
      }
      blockSize = c.firstSize;
    }
    Bytes trailer[5];
    r = IndexPayload(*source_, blockAt_, blockSize, limits_, index, trailer, progress, cancel);
    if (r.error != LoadError::None) return r;
    RecordingInfo info;
    if (ParseRecordingInfo(trailer, limits_.maxKeyFrameBytes, info) && SameInfo(info, info_)) return r;
  } catch (...) {
    index = RecordingIndex{};
    r = PayloadPassResult{};
    r.error = LoadError::PayloadPieces;
    r.outOfMemory = true;
    return r;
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
