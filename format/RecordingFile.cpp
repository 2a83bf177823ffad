#include "format/RecordingFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <system_error>

#include "base/FileIo.h"
#include "format/CompressedBlock.h"
#include "format/PayloadScanner.h"
#include "format/Separators.h"
#include "format/Split.h"

namespace korv {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSepSize = 14;
constexpr std::size_t kIoChunk = 1 << 20;

}  // namespace

// ---- building ----------------------------------------------------------------

namespace {

// Full flushes let a player start at the trailer (fields 2 to 6) without
// inflating the frames first, and resume inflating every few MiB.
struct FlushPlan {
  std::uint64_t spacing = kFlushSpacing;
  bool beforeTrailer = true;  // the one before field 2
  bool inStream = false;      // one after every `spacing` bytes of the stream
};

FlushPlan PlanFlushes(const BuildFileHooks* hooks, std::uint64_t streamSize) {
  FlushPlan plan;
  if (hooks && hooks->flushSpacing > 0) plan.spacing = hooks->flushSpacing;
  plan.beforeTrailer = !hooks || hooks->flushPoints;
  plan.inStream = plan.beforeTrailer && streamSize >= plan.spacing;
  return plan;
}

// One build: the raw stream at `path` read into the temporary sibling file,
// which then replaces it. The temporary file goes unless it became the recording.
class RecordingFileBuild {
 public:
  RecordingFileBuild(const fs::path& path, const RecordingTrailer& trailer, const BuildFileHooks* hooks)
      : path_(path), temp_(fs::path(path) += ".korvtmp"), trailer_(trailer), hooks_(hooks) {}
  ~RecordingFileBuild() {
    if (!tempMade_) return;
    out_.Close();
    std::error_code ec;
    fs::remove(temp_, ec);
  }
  RecordingFileBuild(const RecordingFileBuild&) = delete;
  RecordingFileBuild& operator=(const RecordingFileBuild&) = delete;

  bool Run(const Bytes& playerImage);
  // The rule's counts when it refused the built file.
  const std::optional<RecordingCheck>& refusal() const { return refusal_; }

 private:
  bool OpenStream();
  // The length the block declares: the stream and the trailer's fields, each
  // of the six ended by its separator.
  std::uint64_t PayloadSize() const {
    return streamSize_ + 4 + trailer_.playerTitle.size() + trailer_.screenSizeText.size() + 4 + keyBlock_.size() +
           6 * kSepSize;
  }
  bool Write(const void* p, std::size_t n) {
    container_.Feed(static_cast<const std::uint8_t*>(p), n);
    return out_.Write(p, n);
  }
  // Payload bytes go through the rule's own scanner on their way to the
  // compressor, so that a file the rule would reject never replaces the stream.
  bool Feed(BlockCompressor& c, const void* p, std::size_t n) {
    scanner_.Feed(static_cast<const std::uint8_t*>(p), n);
    return c.Feed(static_cast<const std::uint8_t*>(p), n);
  }
  bool FeedSeparator(BlockCompressor& c) { return Feed(c, FieldSeparator().data(), kSepSize); }
  bool FeedI32(BlockCompressor& c, std::int32_t v) {
    std::uint8_t b[4];
    StoreI32(b, v);
    return Feed(c, b, 4);
  }
  bool WritePayload();
  bool FeedStream(BlockCompressor& compressor, const FlushPlan& plan);
  bool FeedTrailer(BlockCompressor& compressor, const FlushPlan& plan);
  bool FinishTemp();
  RecordingCheck Check();
  bool Replace();

  const fs::path& path_;
  const fs::path temp_;
  const RecordingTrailer& trailer_;
  const BuildFileHooks* hooks_;
  File in_, out_;
  std::uint64_t streamSize_ = 0;
  Bytes keyBlock_;
  bool tempMade_ = false;
  SplitStream container_{ContainerSeparator(), [](std::size_t, const std::uint8_t*, std::size_t) {}};
  PayloadScanner scanner_{false, false};
  std::optional<RecordingCheck> refusal_;
};

bool RecordingFileBuild::Run(const Bytes& playerImage) {
  if (!OpenStream()) return false;
  keyBlock_ = Compress(trailer_.keyFrame);
  if (keyBlock_.empty() || PayloadSize() > UINT32_MAX) return false;
  if (hooks_ && hooks_->beforeWrite && !hooks_->beforeWrite()) return false;
  if (!out_.Open(temp_, File::Mode::Write)) return false;
  tempMade_ = true;
  if (!Write(playerImage.data(), playerImage.size()) || !Write(ContainerSeparator().data(), kSepSize)) return false;
  // Whatever fails (reading, compressing, writing), the raw stream stays: a
  // file of the player and the separator alone would lose the recording.
  if (!WritePayload() || !FinishTemp()) return false;
  if (const RecordingCheck check = Check(); !check.Valid() && (!hooks_ || hooks_->holdToRule)) {
    refusal_ = check;
    return false;
  }
  if (hooks_ && hooks_->beforeRename && !hooks_->beforeRename()) return false;
  return Replace();
}

// A missing stream is an empty one: the recording then holds only its key frame.
bool RecordingFileBuild::OpenStream() {
  std::error_code ec;
  // A stream that exists but cannot be read (locked, no access) must stay.
  if (!in_.Open(path_, File::Mode::Read)) return !fs::exists(path_, ec);
  streamSize_ = fs::file_size(path_, ec);
  return !ec;
}

bool RecordingFileBuild::WritePayload() {
  BlockCompressor compressor(static_cast<std::uint32_t>(PayloadSize()),
                             [this](const std::uint8_t* p, std::size_t n) { return Write(p, n); });
  const FlushPlan plan = PlanFlushes(hooks_, streamSize_);
  bool ok = FeedStream(compressor, plan);
  in_.Close();
  ok = ok && FeedTrailer(compressor, plan);
  if (ok && hooks_ && hooks_->beforeFinish && !hooks_->beforeFinish()) ok = false;
  return ok && compressor.Finish();
}

// Field 1, the stream as it is.
bool RecordingFileBuild::FeedStream(BlockCompressor& compressor, const FlushPlan& plan) {
  bool ok = true;
  std::uint64_t nextFlush = plan.spacing;
  Bytes chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kIoChunk, std::max<std::uint64_t>(streamSize_, 1))));
  for (std::uint64_t done = 0; ok && done < streamSize_;) {
    std::uint64_t want = std::min<std::uint64_t>(streamSize_ - done, chunk.size());
    if (plan.inStream) want = std::min(want, nextFlush - done);
    const std::size_t n = static_cast<std::size_t>(want);
    // A stream that shrinks under us would make the declared length a lie.
    std::size_t got = 0;
    ok = in_.Read(chunk.data(), n, got) && got == n && Feed(compressor, chunk.data(), n);
    done += n;
    if (ok && plan.inStream && done == nextFlush && done < streamSize_) {
      ok = compressor.FullFlush();
      nextFlush += plan.spacing;
    }
  }
  return ok;
}

// Fields 2 to 6, each behind the separator that ends the field before.
bool RecordingFileBuild::FeedTrailer(BlockCompressor& c, const FlushPlan& plan) {
  const RecordingTrailer& t = trailer_;
  // Before field 2 in every file, short ones too: without it a player reads
  // the whole payload before it can show the key frame.
  return FeedSeparator(c) && (!plan.beforeTrailer || c.FullFlush()) && FeedI32(c, t.intervalMs) &&
         FeedSeparator(c) && Feed(c, t.playerTitle.data(), t.playerTitle.size()) && FeedSeparator(c) &&
         Feed(c, t.screenSizeText.data(), t.screenSizeText.size()) && FeedSeparator(c) && FeedI32(c, t.elapsedMs) &&
         FeedSeparator(c) && Feed(c, keyBlock_.data(), keyBlock_.size()) && FeedSeparator(c);
}

bool RecordingFileBuild::FinishTemp() {
  // On the disk before the replace makes it the recording.
  const bool synced = out_.Sync();
  return out_.Close() && synced;
}

// The validity rule over every byte written, once the temporary file is whole.
RecordingCheck RecordingFileBuild::Check() {
  RecordingCheck check;
  check.containerPieces = container_.End();
  if (check.containerPieces == 2) {
    scanner_.End();
    check.payloadPieces = scanner_.fieldCount;
  }
  return check;
}

bool RecordingFileBuild::Replace() {
  bool replaced = false;
  if (hooks_ && hooks_->replace) {
    replaced = hooks_->replace(temp_, path_);
  } else {
    replaced = MoveFileOver(temp_, path_);
  }
  // The temporary file is the recording now.
  if (replaced) tempMade_ = false;
  return replaced;
}

}  // namespace

bool BuildRecordingFile(const fs::path& path, const Bytes& playerImage, const RecordingTrailer& trailer,
                        const BuildFileHooks* hooks, RecordingCheck* refusal) {
  if (refusal) *refusal = {};
  try {
    RecordingFileBuild build(path, trailer, hooks);
    const bool ok = build.Run(playerImage);
    if (refusal && build.refusal()) *refusal = *build.refusal();
    return ok;
  } catch (...) {
    return false;
  }
}

// ---- checking ------------------------------------------------------------------

// The validity rule over the file read in chunks, so that any recording
// within the payload limit is checked in bounded memory: the container split
// hands its second piece to the inflater as it goes.
RecordingCheck CheckRecordingFile(const fs::path& path) {
  try {
    File in;
    if (!in.Open(path, File::Mode::Read)) return {};
    PayloadScanner scanner(false, false);
    BlockInflater inflater([&](const std::uint8_t* p, std::size_t n) {
      scanner.Feed(p, n);
      return true;
    });
    SplitStream container(ContainerSeparator(), [&](std::size_t piece, const std::uint8_t* p, std::size_t n) {
      if (piece == 1) inflater.Feed(p, n);
    });
    Bytes chunk(kIoChunk);
    for (;;) {
      std::size_t got = 0;
      // A file that cannot be read whole is checked as an empty one.
      if (!in.Read(chunk.data(), chunk.size(), got)) return {};
      if (got == 0) break;
      container.Feed(chunk.data(), got);
    }
    RecordingCheck check;
    check.containerPieces = container.End();
    if (check.containerPieces == 2 && inflater.Finish()) {
      scanner.End();
      check.payloadPieces = scanner.fieldCount;
    }
    return check;
  } catch (...) {
    return {};
  }
}

}  // namespace korv
