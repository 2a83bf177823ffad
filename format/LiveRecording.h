#pragma once
// The recording file as a run writes it: the player image, ContainerSeparator
// and the payload's CompressedBlock, compressed while the frames come. Until
// the stop the block's length is a placeholder; the stop compresses only
// fields 2 to 6 into the same zlib stream, ends it and writes the length.
// Bytes reach the file only at full flush points, each at the end of a
// frame entry, so a file cut anywhere (a kill, a full disk) inflates to
// whole frames up to its last flush point, where FinishLiveRecording takes
// it up again. The payload inflates to exactly the bytes BuildRecordingFile
// would compress.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/Bytes.h"
#include "format/ByteSource.h"
#include "format/PayloadLimit.h"
#include "format/RecordingFile.h"
#include "format/RunCompanion.h"

namespace korv {

// The block's length while a run lasts: the largest payload the format
// takes, so that a cut file still inflates as far as it goes.
inline constexpr std::uint32_t kLiveLengthPlaceholder = static_cast<std::uint32_t>(kMaxPayloadSize);

enum class SinkStatus { Ok, DiskFull, Failed };

// The output file of a live recording, open for writing.
class RecordingSink {
 public:
  virtual ~RecordingSink() = default;
  virtual SinkStatus WriteAt(std::uint64_t at, const std::uint8_t* data, std::size_t size) = 0;
  virtual bool Truncate(std::uint64_t size) = 0;
  virtual bool Sync() = 0;
};

// Deflate levels by what a frame holds. PNG and JPEG payloads are
// compressed already; what deflate still gains on them depends on the
// pictures (bench/LiveRecording_bench: 1.5 % on the PNGs of the normal
// preset, 0 to 25 % on the JPEGs of the others, whose small regions repeat
// their tables), at a third of a core at the high preset. So the writer
// measures: pictures go at `pictures`, and once a flush segment of them
// gains less than `minGainPercent` they are stored (level 0) for the next
// `storedSegments` segments, then tried again. Raw bitmap regions get the
// default level, and a faster one while the writer is behind.
struct LiveLevels {
  int pictures = 1;
  int raw = 6;
  int rawHurried = 1;
  int picturesHurried = 0;
  int minGainPercent = 5;
  int storedSegments = 30;
  // PNG rows (IDAT data) of at least this many bytes go stored within
  // picture entries, 0: never. Their chunks around them still deflate: on
  // recorded scrolling text that keeps 9 in 10 of the bytes deflate gained
  // at a quarter of its time, and storing only the larger rows saves less.
  int storedPngRows = 1;
};
// The level for one frame entry: `raw` when most of its payload bytes are
// raw bitmaps, else `pictures`.
int LiveLevelFor(const std::uint8_t* entry, std::size_t size, const LiveLevels& levels, bool hurried);

class LiveRecordingWriter {
 public:
  explicit LiveRecordingWriter(RecordingSink& sink, std::uint64_t flushSpacing = kFlushSpacing,
                               const LiveLevels& levels = {});
  ~LiveRecordingWriter();
  LiveRecordingWriter(const LiveRecordingWriter&) = delete;
  LiveRecordingWriter& operator=(const LiveRecordingWriter&) = delete;

  // Writes the player image, ContainerSeparator, the block's header and the
  // zlib header.
  SinkStatus Start(const Bytes& playerImage);
  // Goes on from a flush point of a cut file: its block at `blockAt`, the
  // zlib stream holding `payloadBytes` of payload up to `streamAt` (from the
  // zlib header) with Adler-32 `adler`.
  bool Resume(std::uint64_t blockAt, std::uint64_t streamAt, std::uint64_t payloadBytes, std::uint32_t adler);

  // One frame entry (a record and its FrameSeparator). Its bytes reach the
  // file at the next flush point, which comes by itself once flushSpacing
  // payload bytes wait. After a failed write it only waits (and the failure
  // is returned) until a FlushPoint tries again.
  SinkStatus Append(const std::uint8_t* entry, std::size_t size, bool hurried = false);
  // A full flush after the last entry, written to the file. When the write
  // fails, the file is cut back to the flush point before and the entries
  // since then are kept: they go again with the next Append or FlushPoint.
  SinkStatus FlushPoint();
  bool Sync() { return sink_.Sync(); }

  std::uint64_t payloadBytes() const;    // every entry taken
  std::uint64_t committedBytes() const;  // of those, the ones in the file
  std::size_t waitingEntries() const;    // taken, not yet in the file
  // The level pictures go at now: `pictures`, or 0 while they gain too little.
  int picturesLevel() const;
  // After a failed write: forgets the last entry taken (a try that the
  // caller counts as lost).
  void DropLastWaiting();

  // Test and benchmark seams of the stop, in its order.
  struct FinishHooks {
    std::function<bool()> beforeFinish;  // false: the compressor fails at its end
    std::function<void()> beforeHeader;
    std::function<void()> afterTail;
  };
  // Fields 2 to 6 after the entries, the end of the stream and the block's
  // length, on the disk when it returns true. Held to the validity rule
  // first: when the rule refuses the file, `refusal` gets its counts. On any
  // failure the entries are in the file and the stop's part is not.
  bool Finish(const RecordingTrailer& trailer, const FinishHooks* hooks = nullptr, RecordingCheck* refusal = nullptr);

 private:
  struct State;
  RecordingSink& sink_;
  std::unique_ptr<State> state_;
};

// How far a live recording goes, read back from its file.
struct LiveScan {
  bool live = false;            // player image, separator, block header and zlib header are there
  std::uint64_t blockAt = 0;    // the CompressedBlock in the file
  std::size_t frames = 0;       // whole frames, each followed by FrameSeparator
  // The last flush point at the end of a whole frame (or the stream's
  // start), and the whole frames after it, inflated.
  std::uint64_t cutAt = 0;      // in the zlib stream, from its header
  std::uint64_t cutPayload = 0;
  std::uint32_t cutAdler = 1;
  std::size_t framesBeforeCut = 0;
  Bytes after;
  // The stream ends with its checksum and a payload of six fields: only the
  // block's length may still be wrong.
  bool complete = false;
  std::uint64_t payloadSize = 0;
};
LiveScan ScanLiveRecording(const ByteSource& file);

// The whole frames of a live recording (field 1 up to its last whole frame,
// as far as the stream inflates); empty when it is none.
Bytes LiveFrameStream(const ByteSource& file);

// Whether the bytes begin as a live recording's (a program, then the block
// of the container): what a finisher tells from an older run's raw stream.
bool LooksLikeLiveRecording(const ByteSource& file);

// Finishes the cut live recording read through `file` and written through
// `sink` (the same file): the frames after the last flush point again, then
// the trailer of `companion` with frames x interval as the recorded time.
// `frames` gets the whole frames kept. False when it could not.
bool FinishLiveRecording(const ByteSource& file, RecordingSink& sink, const RunCompanion& companion,
                         std::size_t* frames = nullptr, RecordingCheck* refusal = nullptr);

}  // namespace korv
