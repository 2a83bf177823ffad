#pragma once
// The run companion: a small file that a recording run keeps beside its output
// while it lasts, holding what the stop needs besides the frame stream. It is
// written and flushed before the first frame and removed by a normal stop, so
// one that is still there means the run was killed: its output then holds the
// raw frame stream, and the two together give the finished file.
//
// Layout, little-endian, version 1:
//   0    4  magic "KRUN"
//   4    4  U32 version
//   8    4  I32 capture interval, milliseconds
//   12   4  U32 title length
//   16   4  U32 screen size text length
//   20   4  U32 key frame length
//   24      the title (GBK), the screen size text and the key FrameRecord
//           (uncompressed), back to back
//   end  4  U32 CRC-32 of every byte before it
#include <cstdint>
#include <filesystem>

#include "base/Bytes.h"
#include "format/RecordingFile.h"

namespace korv {

struct RunCompanion {
  std::int32_t intervalMs = 0;
  Text playerTitle;     // GBK
  Text screenSizeText;  // decimal width, FrameSeparator, decimal height
  Bytes keyFrame;       // the uncompressed key FrameRecord
};

inline constexpr std::uint32_t kRunCompanionVersion = 1;
// Larger fields are refused, so a damaged length cannot ask for gigabytes.
inline constexpr std::uint32_t kMaxCompanionTitle = 64 * 1024;
inline constexpr std::uint32_t kMaxCompanionSizeText = 64;
inline constexpr std::uint32_t kMaxCompanionKeyFrame = 256u * 1024 * 1024;

// Empty when a field is over its limit.
Bytes EncodeRunCompanion(const RunCompanion& companion);
// False, with `out` untouched, for anything but one whole version-1 companion
// whose checksum holds: a truncated, extended, damaged or oversized one.
bool DecodeRunCompanion(const std::uint8_t* data, std::size_t size, RunCompanion& out);

// OUTPUT + ".korvrun": "D:\rec\meeting.exe" keeps "D:\rec\meeting.exe.korvrun".
std::filesystem::path CompanionPathFor(const std::filesystem::path& output);

// The trailer the stop would have written after `frames` whole frames. The
// recorded time is frames x interval: a tick writes one frame, a pause none.
RecordingTrailer TrailerFromCompanion(const RunCompanion& companion, std::size_t frames);

// Where the whole frames of a raw frame stream end. A frame is whole when its
// FrameSeparator follows it; the bytes after the last separator are a frame
// torn by the kill, and a finisher cuts them off.
struct WholeFrames {
  std::uint64_t end = 0;    // the bytes up to and including the last separator
  std::size_t frames = 0;   // whole frames before `end`
  std::size_t records = 0;  // of those, the ones laid out as frame records or empty ticks
};

// Scans a stream handed over in pieces of any size, in bounded memory.
class WholeFrameScanner {
 public:
  void Feed(const std::uint8_t* data, std::size_t size);
  const WholeFrames& result() const { return result_; }

 private:
  void Take(const std::uint8_t* data, std::size_t size);
  void EndFrame(std::uint64_t end);

  WholeFrames result_;
  std::uint64_t fed_ = 0;
  std::uint64_t frameSize_ = 0;  // bytes since the last separator, a partial one included
  Bytes head_;                   // the first bytes of the frame: its directory and marker
  std::size_t matched_ = 0;      // separator bytes matched at the end of what was fed
};

WholeFrames FindWholeFrames(const std::uint8_t* data, std::size_t size);

// Whether `record` is laid out as the recorder writes one: directory, marker at
// a multiple of 12, and then exactly the payload bytes the directory declares;
// or empty (a tick without bytes).
bool IsLaidOutAsFrameRecord(const std::uint8_t* record, std::size_t size);

}  // namespace korv
