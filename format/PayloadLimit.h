#pragma once
// How large one recording's payload may grow. Decompress takes twice the
// stored length as a signed 32-bit buffer size, so a payload of 1 GiB or more
// would never open: a run ends before its frame stream would get there.
#include <cstdint>

#include "base/Bytes.h"

namespace korv {

inline constexpr std::uint64_t kMaxPayloadSize = (std::uint64_t{1} << 30) - 1;

// The payload that a frame stream of `streamBytes` makes with this trailer,
// at most: the key frame's CompressedBlock is taken at the largest size that
// Compress can give (its output buffer), so no compression is needed to know.
inline std::uint64_t PayloadSizeBound(std::uint64_t streamBytes, std::size_t titleBytes, std::size_t sizeTextBytes,
                                      std::size_t keyFrameBytes) {
  constexpr std::uint64_t kSeparators = 6 * 14;
  const std::uint64_t keyBlock = 8 + std::uint64_t{keyFrameBytes} + keyFrameBytes / 1000 + 1024;
  return streamBytes + kSeparators + 4 + titleBytes + sizeTextBytes + 4 + keyBlock;
}

}  // namespace korv
