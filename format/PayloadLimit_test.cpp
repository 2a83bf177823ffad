#include "format/PayloadLimit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "format/CompressedBlock.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"

namespace korv {
namespace {

// The bound is never below what the finished file's payload really is, for
// key frames that compress well and ones that do not compress at all.
TEST(PayloadLimit, BoundHoldsTheRealPayload) {
  std::mt19937 rng(7);
  for (std::size_t keySize : {std::size_t{0}, std::size_t{21}, std::size_t{5000}, std::size_t{300000}}) {
    for (bool noise : {false, true}) {
      Bytes key(keySize, 0x41);
      if (noise)
        for (auto& b : key) b = static_cast<std::uint8_t>(rng());
      const Text title = "title", sizeText = std::string("800") + std::string(FrameSeparator()) + "600";
      const std::uint64_t stream = 12345;
      const std::uint64_t real = stream + 4 + title.size() + sizeText.size() + 4 + Compress(key).size() + 6 * 14;
      EXPECT_GE(PayloadSizeBound(stream, title.size(), sizeText.size(), key.size()), real) << keySize << noise;
    }
  }
}

// Any payload within the limit keeps a doubled length that is positive as a
// signed 32-bit number, which is what the player's Decompress requires.
TEST(PayloadLimit, ThePlayerCanOpenEveryPayloadWithinIt) {
  EXPECT_LE(kMaxPayloadSize * 2, static_cast<std::uint64_t>(INT32_MAX));
  EXPECT_GT((kMaxPayloadSize + 1) * 2, static_cast<std::uint64_t>(INT32_MAX));
}

}  // namespace
}  // namespace korv
