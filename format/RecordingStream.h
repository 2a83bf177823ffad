#pragma once
// A recording played straight from the bytes of its file (in memory, or read
// in place: FileByteSource): the validity rule, fields 2 to 6 and the key
// frame at open, the delta frames later, one at a time, through a
// FrameCursor. Memory stays bounded (StreamLimits) whatever the length of
// the recording.
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/Bytes.h"
#include "format/ByteSource.h"
#include "format/RecordingFile.h"
#include "format/RecordingIndex.h"
#include "format/ResumableInflater.h"

namespace korv {

// Payload fields 2 to 6 as the player takes them.
struct RecordingInfo {
  std::int32_t intervalMs = 0;  // field 2
  Text title;                   // field 3, up to its first NUL
  std::int32_t width = 0;       // field 4, first item
  std::int32_t height = 0;      // field 4, second item
  std::int32_t durationMs = 0;  // field 5
  Bytes keyFrame;               // field 6, decompressed
};

// Reads fields 2 to 6 (fields[0] is field 2, five in all) as LoadRecording
// does. False when the key frame would decompress to more than maxKeyFrame
// bytes.
bool ParseRecordingInfo(const Bytes* fields, std::size_t maxKeyFrame, RecordingInfo& info);

class RecordingStream {
 public:
  RecordingStream();
  ~RecordingStream();
  RecordingStream(const RecordingStream&) = delete;
  RecordingStream& operator=(const RecordingStream&) = delete;

  // Opens the recording file in `source`, which must outlive the stream and
  // its cursors. When the payload has the flush point that
  // BuildRecordingFile puts before field 2, only the bytes up to the first
  // ContainerSeparator and fields 2 to 6 are read: the rest of the validity
  // rule (a second separator, the frames, the checksum) then waits for
  // Index(), and checkedWhole() is false. Otherwise the container rule and
  // one pass over the whole payload give LoadRecording's answer and the
  // index; `progress` follows it in percent (i of 100), ending with 100/100.
  LoadError Open(const ByteSource& source, const ProgressFn& progress = {}, const StreamLimits& limits = {});
  // The same over a whole file's bytes in memory.
  LoadError Open(const std::uint8_t* data, std::size_t size, const ProgressFn& progress = {},
                 const StreamLimits& limits = {});

  LoadError error() const { return error_; }
  std::size_t pieces() const { return pieces_; }  // the failing count when error() != None
  // The open failed for want of memory, not because of the file.
  bool outOfMemory() const { return outOfMemory_; }
  const RecordingInfo& info() const { return info_; }
  bool checkedWhole() const { return index_ != nullptr; }
  // The index of the pass at open, or null after an open at the flush point.
  const RecordingIndex* index() const { return index_.get(); }

  // The pass over the whole payload: LoadRecording's answer and the index.
  // After an open at the flush point it is the rest of the validity rule,
  // the container count included (a payload whose fields 2 to 6 differ from
  // those read at open fails with 0 pieces). Reads only, so it may run
  // beside cursors on another thread.
  PayloadPassResult Index(RecordingIndex& index, const ProgressFn& progress = {},
                          const std::atomic<bool>* cancel = nullptr) const;

  // What cursors read: the zlib stream, at [zlibOffset, + zlibSize) of source.
  const ByteSource& source() const { return *source_; }
  std::uint64_t zlibOffset() const { return blockAt_ + 8; }
  std::uint64_t zlibSize() const { return blockSize_ - 8; }
  std::uint32_t cap() const { return cap_; }
  const StreamLimits& limits() const { return limits_; }
  std::size_t MemoryBytes() const;

 private:
  LoadError Fail(LoadError error, std::size_t pieces);
  std::uint32_t BlockCap() const;
  bool OpenAtFlushPoint();
  template <typename OnMarker>
  void ScanBackward(std::uint64_t from, std::uint64_t to, OnMarker onMarker) const;
  bool TryTail(ResumableInflater& inf, std::uint64_t at, std::uint64_t maxTail);

  std::unique_ptr<SpanSource> span_;  // for an open of bytes in memory
  const ByteSource* source_ = nullptr;
  std::uint64_t blockAt_ = 0;  // the CompressedBlock in the source
  std::uint64_t blockSize_ = 0;
  std::uint32_t cap_ = 0;
  bool containerCounted_ = true;  // false: only the first separator was looked for
  StreamLimits limits_;
  LoadError error_ = LoadError::ContainerPieces;
  std::size_t pieces_ = 0;
  bool outOfMemory_ = false;
  RecordingInfo info_;
  std::unique_ptr<RecordingIndex> index_;
};

}  // namespace korv
