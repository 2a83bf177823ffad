// Frame records as the decoder reads them: every region's payload must lie
// inside the record, and completing a payload must never read past it.
#include <cstdint>
#include <cstdlib>

#include "format/FrameRecordReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korv::ParsedRecord parsed = korv::ParseFrameRecord(data, size);
  if (parsed.regions.size() > size / 12 + 1) std::abort();
  for (const korv::RecordRegion& r : parsed.regions) {
    if (r.payloadSize == 0) {
      if (r.payload) std::abort();
      continue;
    }
    if (r.payload < data || r.payload + r.payloadSize > data + size || r.length <= 0 ||
        r.payloadSize > static_cast<std::size_t>(r.length))
      std::abort();
    const korv::Bytes full = korv::CompletePayload(r.payload, r.payloadSize);
    if (full.size() != r.payloadSize && full.size() != r.payloadSize + 8 &&
        full.size() != r.payloadSize + 64 && full.size() != r.payloadSize + 1024)
      std::abort();
  }
  return 0;
}
