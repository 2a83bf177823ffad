/*
 * Takes a frame record apart and prepares its payloads for a picture decoder. ParseFrameRecord
 * finds the marker, derives the number of 12-byte directory entries from its position and walks
 * the payloads behind it by their stored lengths. CompletePayload then adds the colour table that
 * low-depth bitmaps lack, and PayloadFitsItsBytes checks the completed bitmap's headers against
 * its size.
 */
#include "format/FrameRecordReader.h"

#include <algorithm>
#include <cstring>

#include "format/FrameRecordWriter.h"
#include "format/Palettes.h"

namespace korv {
namespace {

constexpr std::size_t kMarkerSize = sizeof kFrameMarker;

// Offset of the first marker, or size when there is none.
std::size_t FindMarker(const std::uint8_t* p, std::size_t size) {
  if (size < kMarkerSize) return size;
  const std::size_t last = size - kMarkerSize;
  std::size_t from = 0;
  while (from <= last) {
    // Searches just the positions where a whole marker fits, so the memcmp below cannot read past
    // the end.
    const void* hit = std::memchr(p + from, kFrameMarker[0], last - from + 1);
    if (!hit) return size;
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
    if (std::memcmp(p + at, kFrameMarker, kMarkerSize) == 0) return at;
    from = at + 1;
  }
  return size;
}

}  // namespace

ParsedRecord ParseFrameRecord(const std::uint8_t* record, std::size_t size) {
  ParsedRecord out;
  if (!record || size <= 9) return out;
  out.processed = true;
  const std::size_t at = FindMarker(record, size);
  if (at == size) return out;
  out.hasMarker = true;
  const std::size_t p = at + 1;  // 1-based
  // With n full entries the marker is at p = 12n + 1, so the division gives n; up to 11 stray
  // bytes before the marker do not change it.
  const std::size_t n = p / 12;
  out.regions.reserve(n);
  // 0-based offset of the current payload; 64-bit so that any sum of 32-bit
  // lengths stays exact. It may go negative after negative lengths.
  std::int64_t d = static_cast<std::int64_t>(p) + 8;
  for (std::size_t k = 0; k < n; ++k) {
    RecordRegion r;
    r.x = LoadI32(record, size, 12 * k);
    r.y = LoadI32(record, size, 12 * k + 4);
    r.length = LoadI32(record, size, 12 * k + 8);
    // A payload starting before the record (after negative lengths) is empty,
    // as is one starting at or after its end.
    if (r.length > 0 && d >= 0 && d < static_cast<std::int64_t>(size)) {
      // Points into the record without copying, so the record must outlive the result.
      r.payload = record + d;
      r.payloadSize = static_cast<std::size_t>(
          std::min<std::int64_t>(r.length, static_cast<std::int64_t>(size) - d));
    }
    // Moves by the stored length, not the cut one, and also for skipped regions: from 45, a length
    // of -50 leads to -5.
    d += r.length;
    out.regions.push_back(r);
  }
  return out;
}

Bytes CompletePayload(const std::uint8_t* payload, std::size_t size) {
  if (!payload || size == 0) return {};
  const Bytes* table = nullptr;
  if (size >= 2 && payload[0] == 'B' && payload[1] == 'M') table = PaletteForDepth(LoadU16(payload, size, 28));
  if (!table) return Bytes(payload, payload + size);
  // A payload shorter than 54 bytes gets the table at its end.
  const std::size_t head = std::min<std::size_t>(size, 54);
  Bytes out;
  out.reserve(size + table->size());
  out.insert(out.end(), payload, payload + head);
  out.insert(out.end(), table->begin(), table->end());
  out.insert(out.end(), payload + head, payload + size);
  return out;
}

bool PayloadFitsItsBytes(const std::uint8_t* payload, std::size_t size) {
  if (!payload || size < 2 || payload[0] != 'B' || payload[1] != 'M') return true;
  if (size < 54) return false;
  const std::uint64_t offset = LoadU32(payload, size, 10);
  const std::uint64_t infoSize = LoadU32(payload, size, 14);
  const std::int64_t width = LoadI32(payload, size, 18);
  const std::int64_t height = LoadI32(payload, size, 22);
  const int bits = LoadU16(payload, size, 28);
  const std::uint32_t compression = LoadU32(payload, size, 30);
  if (infoSize < 40 || compression != 0 || width <= 0 || height == 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // A negative height is valid and counts by its size; in 64 bits even INT32_MIN can be negated.
  const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
  // Rows are padded to 4 bytes: 17 pixels of 8 bits give (136 + 31) >> 5 = 5 words, or 20 bytes.
  const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bits + 31) >> 5) << 2;
  if (width > 1 << 20 || rows > 1u << 20) return false;
  // offset <= size is tested before the subtraction, which would otherwise wrap. The limits above
  // keep the product below 2^43.
  return offset >= 14 + infoSize && offset <= size && rowBytes * rows <= size - offset;
}

}  // namespace korv
