#pragma once
// Reading a FrameRecord as the decoder does: the first marker at 1-based
// position p gives n = trunc(p / 12) regions; fields beyond the end read as 0;
// a payload is cut at the record's end; len <= 0 is skipped while the payload
// position still moves by len.
#include <cstdint>
#include <vector>

#include "base/Bytes.h"

namespace korv {

struct RecordRegion {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t length = 0;           // as stored
  const std::uint8_t* payload = nullptr;  // into the record; nullptr when empty
  std::size_t payloadSize = 0;       // after cutting; 0 when skipped
};

// Records of 9 bytes or fewer give no regions (and are not processed at all);
// hasMarker tells whether the marker was found.
struct ParsedRecord {
  bool processed = false;  // size >= 10
  bool hasMarker = false;
  std::vector<RecordRegion> regions;
};
ParsedRecord ParseFrameRecord(const std::uint8_t* record, std::size_t size);

// A payload ready for a picture decoder: a "BM" payload of 1, 4 or 8 bits
// (bit count at bytes 28-29, bytes beyond the end reading as 0) gets the
// fixed colour table inserted after its first 54 bytes; anything else is
// returned unchanged.
Bytes CompletePayload(const std::uint8_t* payload, std::size_t size);

// Whether a completed payload may go to a picture decoder. A "BM" payload
// must describe an uncompressed bitmap whose pixel rows lie inside its
// bytes: some decoders read wherever a crafted pixel offset points. Other
// payloads (JPEG, PNG) are left to their decoders.
bool PayloadFitsItsBytes(const std::uint8_t* payload, std::size_t size);
inline bool PayloadFitsItsBytes(const Bytes& payload) { return PayloadFitsItsBytes(payload.data(), payload.size()); }

}  // namespace korv
