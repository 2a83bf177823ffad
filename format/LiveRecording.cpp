#include "format/LiveRecording.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "format/CompressedBlock.h"
#include "format/FrameRecordReader.h"
#include "format/PayloadScanner.h"
#include "format/ResumableInflater.h"
#include "format/Separators.h"
#include "format/Split.h"

namespace korv {
namespace {

constexpr std::size_t kSep = 14;
constexpr std::size_t kChunk = 256 * 1024;
// zlib's header for a 32 KiB window; the level bits only inform.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x9C};
constexpr std::size_t kPrologueSearch = 64u << 20;

bool IsPicture(const std::uint8_t* p, std::size_t n) {
  static constexpr std::uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
  if (n >= 4 && std::memcmp(p, kPng, 4) == 0) return true;
  return n >= 2 && p[0] == 0xFF && p[1] == 0xD8;
}

}  // namespace

namespace {

// Whether most of the entry's payload bytes are PNG or JPEG (an entry without
// payloads counts as one of pictures).
bool HoldsPictures(const ParsedRecord& record) {
  std::uint64_t raw = 0, pictures = 0;
  for (const RecordRegion& r : record.regions) {
    if (!r.payload) continue;
    (IsPicture(r.payload, r.payloadSize) ? pictures : raw) += r.payloadSize;
  }
  return raw <= pictures;
}

bool HoldsPictures(const std::uint8_t* entry, std::size_t size) { return HoldsPictures(ParseFrameRecord(entry, size)); }

std::uint32_t LoadBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The compressed rows of a PNG of at least `least` bytes (its IDAT chunks'
// data), in order, as offsets into the entry at `base`.
template <typename Take>
void ForEachIdat(const std::uint8_t* base, const std::uint8_t* png, std::size_t size, std::size_t least, Take take) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(png, kSignature, 8) != 0) return;
  std::size_t at = 8;
  while (size - at >= 12) {
    const std::uint32_t length = LoadBe32(png + at);
    if (length > size - at - 12) return;
    if (std::memcmp(png + at + 4, "IDAT", 4) == 0 && length >= least)
      take(static_cast<std::size_t>(png + at + 8 - base), std::size_t{length});
    if (std::memcmp(png + at + 4, "IEND", 4) == 0) return;
    at += 12 + std::size_t{length};
  }
}

}  // namespace

int LiveLevelFor(const std::uint8_t* entry, std::size_t size, const LiveLevels& levels, bool hurried) {
  if (HoldsPictures(entry, size)) return hurried ? levels.picturesHurried : levels.pictures;
  return hurried ? levels.rawHurried : levels.raw;
}

// ---- writing -------------------------------------------------------------------

struct LiveRecordingWriter::State {
  z_stream zs{};
  bool initialised = false;
  bool broken = false;       // a write failed: the deflater restarts at the last flush point
  SinkStatus failure = SinkStatus::Failed;  // what the failed write came to
  bool finished = false;
  std::uint64_t flushSpacing;
  LiveLevels levels;
  int level = Z_DEFAULT_COMPRESSION;

  std::uint64_t blockAt = 0;        // the CompressedBlock in the file
  std::uint64_t committedAt = 0;    // the file's end: the last flush point
  std::uint64_t committedPayload = 0;
  uLong committedAdler = 1;
  std::uint64_t payload = 0;        // fed, in the file or waiting
  uLong adler = 1;
  // What the pictures gain: the bytes fed since the last flush point, of
  // picture entries at the measured level and of others; 0 while stored,
  // with the segments left before the next try.
  // PNG rows went stored within the measured entries: `segmentRows` of them.
  std::uint64_t segmentPictures = 0, segmentOthers = 0, segmentRows = 0;
  bool picturesStored = false;
  int storedLeft = 0;
  std::vector<Bytes> waiting;       // entries since the last flush point
  std::uint64_t waitingBytes = 0;
  Bytes out;                        // deflate output since the last flush point
  std::size_t outUsed = 0;

  // The validity rule over what the stop would leave: the container split
  // over every byte written (unknown for a resumed file) and the payload's.
  std::optional<SplitStream> container;
  PayloadScanner scanner{false, false};

  ~State() {
    if (initialised) deflateEnd(&zs);
  }

  bool Init() {
    if (initialised) return deflateReset(&zs) == Z_OK && deflateParams(&zs, level, Z_DEFAULT_STRATEGY) == Z_OK;
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    initialised = true;
    return true;
  }

  bool Run(int flush) {
    for (;;) {
      if (out.size() - outUsed < kChunk) out.resize(outUsed + 2 * kChunk);
      zs.next_out = out.data() + outUsed;
      zs.avail_out = static_cast<uInt>(out.size() - outUsed);
      const int rc = deflate(&zs, flush);
      outUsed = out.size() - zs.avail_out;
      if (rc == Z_STREAM_ERROR) return false;
      if (flush == Z_FINISH) {
        if (rc == Z_STREAM_END) return true;
        continue;
      }
      if (zs.avail_in == 0 && zs.avail_out != 0) return true;
    }
  }

  bool SetLevel(int next) {
    if (next == level) return true;
    // Everything taken so far goes into a block of the old level first, so
    // that deflateParams has no input left to compress and cannot run short.
    zs.next_in = nullptr;
    zs.avail_in = 0;
    if (!Run(Z_BLOCK)) return false;
    for (int tries = 0; tries < 8; ++tries) {
      if (out.size() - outUsed < kChunk) out.resize(outUsed + 2 * kChunk);
      zs.next_out = out.data() + outUsed;
      zs.avail_out = static_cast<uInt>(out.size() - outUsed);
      const int rc = deflateParams(&zs, next, Z_DEFAULT_STRATEGY);
      outUsed = out.size() - zs.avail_out;
      if (rc == Z_OK) {
        level = next;
        return true;
      }
      if (rc != Z_BUF_ERROR) return false;
    }
    return false;
  }

  // Entries reach the rule's scanner once they are in the file; the stop's
  // fields at once (`scan`).
  // The level of one entry, its bytes counted for the measurement.
  int LevelFor(const ParsedRecord& record, std::size_t size, bool hurried) {
    const bool pictures = HoldsPictures(record);
    const bool measured = pictures && !hurried && !picturesStored;
    (measured ? segmentPictures : segmentOthers) += size;
    if (pictures) return hurried ? levels.picturesHurried : picturesStored ? 0 : levels.pictures;
    return hurried ? levels.rawHurried : levels.raw;
  }

  // After a flush point's segment of `out` bytes: pictures that gained too
  // little are stored for a while; stored ones are tried again in time.
  void Measure(std::size_t out) {
    constexpr std::uint64_t kEnough = 64 * 1024;
    if (picturesStored) {
      if (--storedLeft <= 0) picturesStored = false;
    } else if (segmentOthers == 0 && segmentPictures >= kEnough &&
               (out - std::min<std::uint64_t>(out, segmentRows)) * 100 >
                   (segmentPictures - segmentRows) * static_cast<std::uint64_t>(100 - levels.minGainPercent)) {
      picturesStored = true;
      storedLeft = levels.storedSegments;
    }
    segmentPictures = segmentOthers = segmentRows = 0;
  }

  // A PNG's rows are deflated already: deflate spends its time on them for
  // a few percent, while its chunks around them (headers, palettes) repeat
  // from region to region and shrink to a third. So at a picture level
  // the rows of larger PNGs go stored.
  bool FeedEntry(const std::uint8_t* entry, std::size_t size, bool hurried) {
    const ParsedRecord record = ParseFrameRecord(entry, size);
    const int at = LevelFor(record, size, hurried);
    if (at == 0 || levels.storedPngRows <= 0 || !HoldsPictures(record)) return SetLevel(at) && Feed(entry, size);
    std::size_t done = 0;
    bool ok = true;
    for (const RecordRegion& r : record.regions) {
      if (!r.payload || !ok) continue;
      ForEachIdat(entry, r.payload, r.payloadSize, static_cast<std::size_t>(levels.storedPngRows),
                  [&](std::size_t from, std::size_t n) {
                    if (from < done) return;
                    ok = ok && SetLevel(at) && Feed(entry + done, from - done) && SetLevel(0) && Feed(entry + from, n);
                    done = from + n;
                    if (!hurried) segmentRows += n;
                  });
    }
    return ok && SetLevel(at) && Feed(entry + done, size - done);
  }

  bool Feed(const std::uint8_t* p, std::size_t n, bool scan = false) {
    if (scan) scanner.Feed(p, n);
    adler = adler32_z(adler, p, n);
    payload += n;
    zs.next_in = const_cast<Bytef*>(p);
    zs.avail_in = static_cast<uInt>(n);
    return Run(Z_NO_FLUSH);
  }
  bool FeedSeparator() { return Feed(reinterpret_cast<const std::uint8_t*>(FieldSeparator().data()), kSep, true); }
  bool FeedI32(std::int32_t v) {
    std::uint8_t b[4];
    StoreI32(b, v);
    return Feed(b, 4, true);
  }
  bool FeedText(const Text& t) { return Feed(reinterpret_cast<const std::uint8_t*>(t.data()), t.size(), true); }

  void Written(const std::uint8_t* p, std::size_t n) {
    if (container) container->Feed(p, n);
  }
};

LiveRecordingWriter::LiveRecordingWriter(RecordingSink& sink, std::uint64_t flushSpacing, const LiveLevels& levels)
    : sink_(sink), state_(std::make_unique<State>()) {
  state_->flushSpacing = flushSpacing ? flushSpacing : kFlushSpacing;
  state_->levels = levels;
}

LiveRecordingWriter::~LiveRecordingWriter() = default;

std::uint64_t LiveRecordingWriter::payloadBytes() const { return state_->payload; }
std::uint64_t LiveRecordingWriter::committedBytes() const { return state_->committedPayload; }
std::size_t LiveRecordingWriter::waitingEntries() const { return state_->waiting.size(); }

int LiveRecordingWriter::picturesLevel() const { return state_->picturesStored ? 0 : state_->levels.pictures; }

void LiveRecordingWriter::DropLastWaiting() {
  State& s = *state_;
  if (!s.broken || s.waiting.empty()) return;
  s.waitingBytes -= s.waiting.back().size();
  s.waiting.pop_back();
}

SinkStatus LiveRecordingWriter::Start(const Bytes& playerImage) {
  State& s = *state_;
  if (!s.Init()) return SinkStatus::Failed;
  s.container.emplace(ContainerSeparator(), [](std::size_t, const std::uint8_t*, std::size_t) {});
  Bytes prologue = playerImage;
  prologue.insert(prologue.end(), ContainerSeparator().begin(), ContainerSeparator().end());
  s.blockAt = prologue.size();
  PutU32(prologue, kCompressedBlockMagic);
  PutU32(prologue, kLiveLengthPlaceholder);
  prologue.insert(prologue.end(), std::begin(kZlibHeader), std::end(kZlibHeader));
  const SinkStatus st = sink_.WriteAt(0, prologue.data(), prologue.size());
  if (st != SinkStatus::Ok) {
    sink_.Truncate(0);
    return st;
  }
  s.Written(prologue.data(), prologue.size());
  s.committedAt = prologue.size();
  return SinkStatus::Ok;
}

bool LiveRecordingWriter::Resume(std::uint64_t blockAt, std::uint64_t streamAt, std::uint64_t payloadBytes,
                                 std::uint32_t adler) {
  State& s = *state_;
  if (!s.Init()) return false;
  s.container.reset();
  s.blockAt = blockAt;
  s.committedAt = blockAt + 8 + streamAt;
  s.committedPayload = s.payload = payloadBytes;
  s.committedAdler = s.adler = adler;
  return true;
}

SinkStatus LiveRecordingWriter::Append(const std::uint8_t* entry, std::size_t size, bool hurried) {
  State& s = *state_;
  if (s.finished || !s.initialised) return SinkStatus::Failed;
  try {
    s.waiting.emplace_back(entry, entry + size);
    s.waitingBytes += size;
    if (s.broken) return s.failure;  // waits with the others for the next FlushPoint
    if (!s.FeedEntry(entry, size, hurried)) {
      s.broken = true;
      return SinkStatus::Failed;
    }
  } catch (...) {
    return SinkStatus::Failed;
  }
  return s.waitingBytes >= s.flushSpacing ? FlushPoint() : SinkStatus::Ok;
}

SinkStatus LiveRecordingWriter::FlushPoint() {
  State& s = *state_;
  if (s.finished || !s.initialised) return SinkStatus::Failed;
  if (s.waiting.empty() && !s.broken) return SinkStatus::Ok;
  try {
    if (s.broken) {
      // Back to the last flush point: no history, no bits, the checksum there.
      s.outUsed = 0;
      s.payload = s.committedPayload;
      s.adler = s.committedAdler;
      s.segmentPictures = s.segmentOthers = s.segmentRows = 0;
      if (!s.Init()) return SinkStatus::Failed;
      s.broken = false;
      for (const Bytes& e : s.waiting) {
        if (!s.FeedEntry(e.data(), e.size(), false)) {
          s.broken = true;
          return SinkStatus::Failed;
        }
      }
    }
    s.zs.next_in = nullptr;
    s.zs.avail_in = 0;
    if (!s.Run(Z_FULL_FLUSH)) {
      s.broken = true;
      return SinkStatus::Failed;
    }
  } catch (...) {
    s.broken = true;
    return SinkStatus::Failed;
  }
  const SinkStatus st = sink_.WriteAt(s.committedAt, s.out.data(), s.outUsed);
  if (st != SinkStatus::Ok) {
    // A part of it may be in the file: cut back, so the file ends at a flush point.
    sink_.Truncate(s.committedAt);
    s.broken = true;
    s.failure = st;
    return st;
  }
  s.Written(s.out.data(), s.outUsed);
  s.Measure(s.outUsed);
  s.committedAt += s.outUsed;
  s.committedPayload = s.payload;
  s.committedAdler = s.adler;
  s.outUsed = 0;
  if (s.out.size() > 8 * kChunk) Bytes().swap(s.out);
  for (const Bytes& e : s.waiting) s.scanner.Feed(e.data(), e.size());
  s.waiting.clear();
  s.waitingBytes = 0;
  return SinkStatus::Ok;
}

bool LiveRecordingWriter::Finish(const RecordingTrailer& t, const FinishHooks* hooks, RecordingCheck* refusal) {
  State& s = *state_;
  if (refusal) *refusal = {};
  if (s.finished || FlushPoint() != SinkStatus::Ok) return false;
  try {
    const Bytes keyBlock = Compress(t.keyFrame);
    if (keyBlock.empty()) return false;
    if (hooks && hooks->beforeFinish && !hooks->beforeFinish()) return false;
    // Before field 2 in every file: a player reads the trailer from there
    // without inflating the frames.
    const bool fed = s.SetLevel(Z_DEFAULT_COMPRESSION) && s.FeedSeparator() && s.Run(Z_FULL_FLUSH) &&
                     s.FeedI32(t.intervalMs) && s.FeedSeparator() && s.FeedText(t.playerTitle) && s.FeedSeparator() &&
                     s.FeedText(t.screenSizeText) && s.FeedSeparator() && s.FeedI32(t.elapsedMs) &&
                     s.FeedSeparator() && s.Feed(keyBlock.data(), keyBlock.size(), true) && s.FeedSeparator() &&
                     s.Run(Z_FINISH);
    if (!fed || s.payload > UINT32_MAX) {
      s.broken = true;
      return false;
    }
    s.finished = true;
    const std::uint32_t adler = static_cast<std::uint32_t>(s.adler);
    const std::uint8_t check[4] = {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
                                   static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
    s.out.resize(s.outUsed);
    s.out.insert(s.out.end(), check, check + 4);
    s.Written(s.out.data(), s.out.size());
    RecordingCheck rule;
    rule.containerPieces = s.container ? s.container->End() : 2;
    if (rule.containerPieces == 2) {
      s.scanner.End();
      rule.payloadPieces = s.scanner.fieldCount;
    }
    if (!rule.Valid()) {
      if (refusal) *refusal = rule;
      return false;
    }
    // The length first: a cut after it leaves a stream that does not end,
    // which the rule refuses, never a whole one under the placeholder.
    if (hooks && hooks->beforeHeader) hooks->beforeHeader();
    std::uint8_t length[4];
    StoreU32(length, static_cast<std::uint32_t>(s.payload));
    if (sink_.WriteAt(s.blockAt + 4, length, 4) != SinkStatus::Ok || !sink_.Sync()) return false;
    if (sink_.WriteAt(s.committedAt, s.out.data(), s.out.size()) != SinkStatus::Ok ||
        !sink_.Truncate(s.committedAt + s.out.size()) || !sink_.Sync()) {
      sink_.Truncate(s.committedAt);
      return false;
    }
    if (hooks && hooks->afterTail) hooks->afterTail();
    return true;
  } catch (...) {
    return false;
  }
}

// ---- reading back ----------------------------------------------------------------

namespace {

// Where the first ContainerSeparator of the source starts, within the first
// kPrologueSearch bytes; the size when it is not there.
std::uint64_t FindContainerSeparator(const ByteSource& source) {
  const std::uint64_t size = std::min<std::uint64_t>(source.Size(), kPrologueSearch);
  const std::string_view sep = ContainerSeparator();
  Bytes chunk(1u << 20);
  for (std::uint64_t at = 0; size - at >= kSep;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - at));
    if (source.Read(at, chunk.data(), n) != n) return source.Size();
    const std::size_t hit = FindSeparator(chunk.data(), n, 0, sep);
    if (hit < n) return at + hit;
    if (at + n == size) break;
    at += n - (kSep - 1);
  }
  return source.Size();
}

}  // namespace

bool LooksLikeLiveRecording(const ByteSource& file) {
  std::uint8_t mz[2];
  if (file.Read(0, mz, 2) != 2 || mz[0] != 'M' || mz[1] != 'Z') return false;
  const std::uint64_t sep = FindContainerSeparator(file);
  std::uint8_t header[10];
  if (sep + kSep + sizeof header > file.Size() || file.Read(sep + kSep, header, sizeof header) != sizeof header)
    return false;
  const unsigned cmf = header[8], flg = header[9];
  return LoadU32(header, sizeof header, 0) == kCompressedBlockMagic && ((cmf << 8) | flg) % 31 == 0 &&
         (cmf & 0x0F) == Z_DEFLATED;
}

LiveScan ScanLiveRecording(const ByteSource& file) {
  LiveScan scan;
  if (!LooksLikeLiveRecording(file)) return scan;
  try {
    scan.blockAt = FindContainerSeparator(file) + kSep;
    const std::uint64_t zlibAt = scan.blockAt + 8;
    ResumableInflater inf;
    if (inf.Start(file, zlibAt, file.Size() - zlibAt, true) != ResumableInflater::Status::Ok) return scan;
    scan.live = true;
    scan.cutAt = 2;
    WholeFrameScanner frames;
    PayloadScanner fields(false, false);
    // Field 1 ends at the first FieldSeparator; `carry` holds the last bytes
    // of the output before, for a separator across two pieces.
    bool inField1 = true;
    Bytes carry;
    auto takeField1 = [&](const std::uint8_t* p, std::size_t n) {
      if (!inField1) return;
      const std::string_view sep = FieldSeparator();
      std::size_t end = n;
      Bytes joint = carry;
      joint.insert(joint.end(), p, p + std::min(n, kSep - 1));
      const std::size_t across = FindSeparator(joint.data(), joint.size(), 0, sep);
      if (across < joint.size()) {
        end = across + kSep - carry.size();
        inField1 = false;
      } else if (const std::size_t at = FindSeparator(p, n, 0, sep); at < n) {
        end = at + kSep;
        inField1 = false;
      }
      // The separator's own bytes end field 1: they are no frame's.
      const std::size_t frameBytes = inField1 ? n : (end >= kSep ? end - kSep : 0);
      frames.Feed(p, frameBytes);
      scan.after.insert(scan.after.end(), p, p + frameBytes);
      carry.insert(carry.end(), p, p + n);
      if (carry.size() > kSep - 1) carry.erase(carry.begin(), carry.end() - static_cast<std::ptrdiff_t>(kSep - 1));
    };
    std::uint64_t decoded = 0;
    Bytes buf(kChunk);
    for (;;) {
      std::size_t got = 0;
      const ResumableInflater::Status st = inf.Inflate(buf.data(), buf.size(), got, true);
      if (got > 0) {
        takeField1(buf.data(), got);
        fields.Feed(buf.data(), got);
        decoded += got;
      }
      if (st == ResumableInflater::Status::StreamEnd) {
        fields.End();
        scan.complete = fields.fieldCount == 6;
        scan.payloadSize = decoded;
        break;
      }
      if (st == ResumableInflater::Status::BlockEnd) {
        if (inField1 && frames.result().end == decoded && inf.AtFlushMarker()) {
          scan.cutAt = inf.InPosition();
          scan.cutPayload = decoded;
          scan.cutAdler = inf.Checksum();
          scan.framesBeforeCut = frames.result().frames;
          scan.after.clear();
        }
        continue;
      }
      if (st != ResumableInflater::Status::Ok) break;  // cut or torn: what came before stands
    }
    scan.frames = frames.result().frames;
    scan.after.resize(static_cast<std::size_t>(frames.result().end - scan.cutPayload));
  } catch (...) {
    scan = LiveScan{};
  }
  return scan;
}

Bytes LiveFrameStream(const ByteSource& file) {
  Bytes stream;
  if (!LooksLikeLiveRecording(file)) return stream;
  try {
    const std::uint64_t zlibAt = FindContainerSeparator(file) + kSep + 8;
    ResumableInflater inf;
    if (inf.Start(file, zlibAt, file.Size() - zlibAt, false) != ResumableInflater::Status::Ok) return stream;
    Bytes buf(kChunk);
    for (;;) {
      std::size_t got = 0;
      const ResumableInflater::Status st = inf.Inflate(buf.data(), buf.size(), got);
      stream.insert(stream.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
      if (st != ResumableInflater::Status::Ok && st != ResumableInflater::Status::BlockEnd) break;
    }
    const std::size_t field = FindSeparator(stream.data(), stream.size(), 0, FieldSeparator());
    stream.resize(static_cast<std::size_t>(FindWholeFrames(stream.data(), std::min(field, stream.size())).end));
  } catch (...) {
    stream.clear();
  }
  return stream;
}

bool FinishLiveRecording(const ByteSource& file, RecordingSink& sink, const RunCompanion& companion,
                         std::size_t* frames, RecordingCheck* refusal) {
  if (refusal) *refusal = {};
  const LiveScan scan = ScanLiveRecording(file);
  if (!scan.live) return false;
  if (frames) *frames = scan.frames;
  if (scan.complete) {
    // Cut between the stream's end and its length: the length is all it needs.
    if (scan.payloadSize > UINT32_MAX) return false;
    std::uint8_t length[4];
    StoreU32(length, static_cast<std::uint32_t>(scan.payloadSize));
    return sink.WriteAt(scan.blockAt + 4, length, 4) == SinkStatus::Ok && sink.Sync();
  }
  LiveRecordingWriter writer(sink);
  if (!writer.Resume(scan.blockAt, scan.cutAt, scan.cutPayload, scan.cutAdler)) return false;
  if (!scan.after.empty() && writer.Append(scan.after.data(), scan.after.size()) != SinkStatus::Ok) return false;
  return writer.Finish(TrailerFromCompanion(companion, scan.frames), nullptr, refusal);
}

}  // namespace korv
