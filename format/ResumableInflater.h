#pragma once
// A raw inflater over the zlib stream of a CompressedBlock, which can start
// at the stream's header or take the stream up again at a deflate block
// boundary (an InflatePoint). After a full flush a point is just a position;
// elsewhere it also needs the bits left in the byte before it and the 32 KiB
// window of output the data after it may refer to. Input comes straight
// from a source in memory, or through a read buffer of kInputBuffer bytes.
#include <cstdint>
#include <memory>

#include "base/Bytes.h"
#include "format/ByteSource.h"

namespace korv {

struct InflatePoint {
  std::uint64_t in = 0;   // offset in the zlib stream of the first whole byte still to read
  std::uint8_t bits = 0;  // 0 to 7: high bits of the byte before `in` still to read
  Bytes window;           // up to 32 KiB of output before the point; empty after a full flush
};

class ResumableInflater {
 public:
  enum class Status { Ok, BlockEnd, StreamEnd, Truncated, Corrupt, NoMemory };

  ResumableInflater();
  ~ResumableInflater();
  ResumableInflater(const ResumableInflater&) = delete;
  ResumableInflater& operator=(const ResumableInflater&) = delete;

  static constexpr std::size_t kInputBuffer = 128 * 1024;

  // Starts at the zlib header of the stream at [offset, offset + size) of
  // `source` (a block's bytes after its first 8), which must outlive the
  // inflater's use of it. With checkTrailer the output's Adler-32 is kept
  // and checked at the end, as zlib's own wrapper does; without it the
  // stream ends with its last deflate block.
  Status Start(const ByteSource& source, std::uint64_t offset, std::uint64_t size, bool checkTrailer);
  // Takes the started stream up at `point`, forgetting everything before it.
  // The checksum is kept (set it with SetChecksum when the point needs that).
  Status Resume(const InflatePoint& point);

  // Inflates into out[0, room) (room > 0), `got` bytes written. With
  // stopAtBlocks it returns BlockEnd at every deflate block boundary.
  Status Inflate(std::uint8_t* out, std::size_t room, std::size_t& got, bool stopAtBlocks = false);

  std::uint64_t InPosition() const;  // in the stream, from its header
  // At a BlockEnd: the position as a point to resume from, with or without
  // its window; whether it is right after the 00 00 FF FF of a flush; and
  // whether the block that ended was the stream's last one.
  InflatePoint Point(bool withWindow) const;
  bool AtFlushMarker() const;
  bool InLastBlock() const;

  std::uint32_t Checksum() const;
  void SetChecksum(std::uint32_t adler);
  // Bytes held by zlib for this inflater.
  std::size_t MemoryBytes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korv
