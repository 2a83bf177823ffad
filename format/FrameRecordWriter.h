#pragma once
// FrameRecord layout: n directory entries of 12 bytes (x, y, length, signed
// LE), the 9-byte marker 02 04 05 04 05 08 08 06 09, then the payloads.
#include <cstdint>

#include "base/Bytes.h"
#include "format/BitmapHeader.h"

namespace korv {

inline constexpr std::uint8_t kFrameMarker[9] = {2, 4, 5, 4, 5, 8, 8, 6, 9};

// A read-only view of a bottom-up surface: row r (from the top, as the device
// context sees it) starts at bits + (rows - 1 - r) * stride.
struct SurfaceView {
  const std::uint8_t* bits = nullptr;
  std::int32_t width = 0;   // pixels
  std::int32_t rows = 0;    // surface rows
  std::int32_t stride = 0;  // bytes per row
  std::int32_t bitDepth = 0;
};

// Assembles one record into a buffer that grows when a record would not fit
// (it is never written past its end). directoryPos and dataPos are 1-based.
class FrameRecordWriter {
 public:
  explicit FrameRecordWriter(std::size_t initialCapacity = 0);
  // Start a record for n regions: directoryPos = 1, dataPos = 12n + 10, and
  // the marker at offset 12n.
  void Start(std::int32_t regionCount);
  // Appends a directory entry and its payload.
  void Append(std::int32_t x, std::int32_t y, const std::uint8_t* payload, std::int32_t length);
  // Appends a raw (kind 3) region read from `surface`, whose rows hold the
  // screen with screen row y at surface row y + rowOffset: file header,
  // info header, rows bottom-up, no colour table. Regions with a non-positive
  // image size are skipped. left must fall on a byte boundary at 1 and 4 bits.
  void AppendRaw(const SurfaceView& surface, std::int32_t rowOffset, std::int32_t left,
                 std::int32_t top, std::int32_t right, std::int32_t bottom);
  // The finished record: the first dataPos - 1 bytes.
  Bytes Finish() const;
  std::int32_t directoryPos() const { return directoryPos_; }
  std::int32_t dataPos() const { return dataPos_; }
  std::size_t capacity() const { return buffer_.size(); }
  // The buffer the record is assembled in; valid until the next call.
  const std::uint8_t* data() const { return buffer_.data(); }

 private:
  void Reserve(std::size_t end);
  Bytes buffer_;
  std::int32_t directoryPos_ = 1;
  std::int32_t dataPos_ = 10;
};

}  // namespace korv
