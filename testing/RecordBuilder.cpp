/*
 * Announces the number of regions to a FrameRecordWriter, then appends each payload with its
 * position, in the order given.
 */
#include "testing/RecordBuilder.h"

#include "format/FrameRecordWriter.h"

namespace korv::test {

Bytes MakeRecord(const std::vector<Region>& regions) {
  FrameRecordWriter w;
  w.Start(static_cast<std::int32_t>(regions.size()));
  for (const Region& r : regions) {
    w.Append(r.x, r.y, r.payload.data(), static_cast<std::int32_t>(r.payload.size()));
  }
  return w.Finish();
}

}  // namespace korv::test
