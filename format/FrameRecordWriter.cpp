/*
 * Builds a frame record in one growing buffer: a directory of 12-byte entries, the marker, then
 * the payloads in the same order. Start fixes the directory's size and places the marker, Append
 * or AppendRaw adds one region per call, and Finish copies out the used part. directoryPos_ and
 * dataPos_ are 1-based and say where the next entry and payload go. Calls must come in that order,
 * with no more regions than Start was told, or an entry would overwrite the marker.
 */
#include "format/FrameRecordWriter.h"

#include <algorithm>
#include <cstring>

namespace korv {

FrameRecordWriter::FrameRecordWriter(std::size_t initialCapacity) : buffer_(initialCapacity, 0) {}

// The buffer's size serves as its capacity: 100 bytes asked to hold 101 become 150. Growing may
// move the buffer, so pointers into it must be taken afterwards.
void FrameRecordWriter::Reserve(std::size_t end) {
  if (end <= buffer_.size()) return;
  // Grow geometrically: busy screens can add up to more than one screenful.
  buffer_.resize(std::max(end, buffer_.size() + buffer_.size() / 2));
}

void FrameRecordWriter::Start(std::int32_t regionCount) {
  const std::size_t n = regionCount > 0 ? static_cast<std::size_t>(regionCount) : 0;
  Reserve(12 * n + sizeof kFrameMarker);
  std::memcpy(buffer_.data() + 12 * n, kFrameMarker, sizeof kFrameMarker);
  directoryPos_ = 1;
  // For two regions the marker is at offset 24 and the data at offset 33, which is position 34
  // counted from 1.
  dataPos_ = static_cast<std::int32_t>(12 * n + 10);
}

void FrameRecordWriter::Append(std::int32_t x, std::int32_t y, const std::uint8_t* payload,
                               std::int32_t length) {
  // A null payload or a length of 0 or less copies nothing, but the entry is still written with
  // the length as given.
  const std::size_t copy = (payload && length > 0) ? static_cast<std::size_t>(length) : 0;
  const std::size_t dir = static_cast<std::size_t>(directoryPos_ - 1);
  const std::size_t data = static_cast<std::size_t>(dataPos_ - 1);
  Reserve(std::max(dir + 12, data + copy));
  StoreI32(&buffer_[dir], x);
  StoreI32(&buffer_[dir + 4], y);
  StoreI32(&buffer_[dir + 8], length);
  if (copy > 0) std::memcpy(buffer_.data() + data, payload, copy);
  directoryPos_ += 12;
  dataPos_ += static_cast<std::int32_t>(copy);
}

void FrameRecordWriter::AppendRaw(const SurfaceView& surface, std::int32_t rowOffset, std::int32_t left,
                                  std::int32_t top, std::int32_t right, std::int32_t bottom) {
  const std::int64_t width = static_cast<std::int64_t>(right) - left;
  const std::int64_t height = static_cast<std::int64_t>(bottom) - top;
  const int bits = surface.bitDepth;
  // Both sides must be positive: two negative ones would multiply to a
  // positive size and send us reading outside the surface.
  if (width <= 0 || height <= 0 || bits <= 0) return;
  // Rows are padded to 4 bytes: 3 pixels of 24 bits give (72 + 31) >> 5 = 3 words, or 12 bytes.
  const std::int64_t rowBytes = ((width * bits + 31) >> 5) << 2;
  const std::int64_t imageSize = height * rowBytes;
  // The stored length includes the 54 header bytes and must fit a signed 32-bit field. Returning
  // here writes no entry, so the next region takes this slot.
  if (imageSize <= 0 || imageSize + 54 > INT32_MAX) return;

  const std::size_t dir = static_cast<std::size_t>(directoryPos_ - 1);
  const std::size_t data = static_cast<std::size_t>(dataPos_ - 1);
  Reserve(std::max<std::size_t>(dir + 12, data + 54 + static_cast<std::size_t>(imageSize)));
  StoreI32(&buffer_[dir], left);
  StoreI32(&buffer_[dir + 4], top);
  StoreI32(&buffer_[dir + 8], static_cast<std::int32_t>(imageSize + 54));
  directoryPos_ += 12;

  std::uint8_t* out = buffer_.data() + data;
  const Bytes fileHeader = MakeRawFileHeader(static_cast<std::uint32_t>(imageSize), bits);
  const Bytes infoHeader =
      MakeBitmapInfoHeader(static_cast<std::uint16_t>(bits), static_cast<std::int32_t>(width),
                           static_cast<std::int32_t>(height));
  std::memcpy(out, fileHeader.data(), 14);
  std::memcpy(out + 14, infoHeader.data(), 40);
  out += 54;

  // Rows bottom-up: screen row y lives at surface row y + rowOffset, which a
  // bottom-up surface keeps at (rows - 1 - row) * stride. A row may run on
  // into the next one in memory; bytes outside the surface are written as 0.
  const std::int64_t surfaceBytes = static_cast<std::int64_t>(surface.rows) * surface.stride;
  // Rounds down to a whole byte: left 10 at 4 bits is byte 5, but left 3 at 1 bit is byte 0, so
  // that row starts at pixel 0.
  const std::int64_t column = (static_cast<std::int64_t>(left) * bits) >> 3;
  for (std::int64_t y = static_cast<std::int64_t>(bottom) - 1; y >= top; --y) {
    const std::int64_t row = y + rowOffset;
    const std::int64_t start = (static_cast<std::int64_t>(surface.rows) - 1 - row) * surface.stride + column;
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    // Without surface bits the end is 0, which is never above `from`, so the row is filled with
    // zeros.
    const std::int64_t to = std::min<std::int64_t>(start + rowBytes, surface.bits ? surfaceBytes : 0);
    if (to > from) {
      // Zeros, surface bytes, zeros: with start -4 and rowBytes 16 on a large enough surface, 4
      // bytes are cleared and 12 copied from offset 0.
      std::memset(out, 0, static_cast<std::size_t>(from - start));
      std::memcpy(out + (from - start), surface.bits + from, static_cast<std::size_t>(to - from));
      std::memset(out + (to - start), 0, static_cast<std::size_t>(start + rowBytes - to));
    } else {
      std::memset(out, 0, static_cast<std::size_t>(rowBytes));
    }
    out += rowBytes;
  }
  dataPos_ += static_cast<std::int32_t>(imageSize + 54);
}

Bytes FrameRecordWriter::Finish() const {
  // dataPos_ - 1 is the number of bytes used; the spare room behind it from growing is left out.
  const std::size_t end = std::min(static_cast<std::size_t>(dataPos_ - 1), buffer_.size());
  return Bytes(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace korv
