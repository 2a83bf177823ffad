#pragma once
// Frame records made of whole payloads at given places.
#include <cstdint>
#include <vector>

#include "base/Bytes.h"

namespace korv::test {

struct Region {
  std::int32_t x = 0;
  std::int32_t y = 0;
  Bytes payload;
};

// The directory, the frame marker, then the payloads; no regions gives the
// 9 marker bytes alone.
Bytes MakeRecord(const std::vector<Region>& regions);

}  // namespace korv::test
