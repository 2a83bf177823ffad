/*
 * Checks the search on whole payloads and on payloads fed in pieces, with separators placed at
 * known offsets between filler bytes.
 */
#include "capture/SeparatorScan.h"

#include <gtest/gtest.h>

#include "base/Bytes.h"
#include "format/Separators.h"

namespace korv {
namespace {

Bytes WithInside(std::string_view sep, size_t before, size_t after) {
  Bytes b(before, 0x28);  // '(' everywhere: every byte is a candidate
  b.insert(b.end(), sep.begin(), sep.end());
  b.insert(b.end(), after, 0x2A);
  return b;
}

TEST(SeparatorScan, WholePayload) {
  // The sizes count filler and separator: 5 + 14 + 5 = 24.
  EXPECT_TRUE(ContainsSeparator(WithInside(FrameSeparator(), 5, 5).data(), 24));
  EXPECT_TRUE(ContainsSeparator(WithInside(FieldSeparator(), 0, 0).data(), 14));
  // The container separator only ends a recording's image; it may stay.
  EXPECT_FALSE(ContainsSeparator(WithInside(ContainerSeparator(), 3, 3).data(), 20));
  Bytes cut = WithInside(FrameSeparator(), 3, 0);
  EXPECT_FALSE(ContainsSeparator(cut.data(), cut.size() - 1));
  EXPECT_FALSE(ContainsSeparator(nullptr, 0));
}

TEST(SeparatorScan, AcrossPiecesAtEverySplit) {
  const Bytes b = WithInside(FieldSeparator(), 7, 6);
  // Covers every way to cut the 27 bytes into three pieces, empty ones included, as when i is 0 or
  // equals j.
  for (size_t i = 0; i <= b.size(); ++i) {
    for (size_t j = i; j <= b.size(); ++j) {
      SeparatorScanner s;
      s.Feed(b.data(), i);
      s.Feed(b.data() + i, j - i);
      s.Feed(b.data() + j, b.size() - j);
      EXPECT_TRUE(s.found()) << i << "," << j;
    }
  }
}

TEST(SeparatorScan, ByteByByte) {
  const Bytes b = WithInside(FrameSeparator(), 20, 1);
  SeparatorScanner s;
  // Of 35 bytes this feeds the first 33. The separator fills offsets 20 to 33, so exactly one of
  // its bytes is left out. Single bytes also make the scanner build its tail bit by bit.
  for (size_t i = 0; i + 1 < b.size() - 1; ++i) s.Feed(&b[i], 1);
  EXPECT_FALSE(s.found());  // the last separator byte is still missing
  s.Feed(&b[b.size() - 2], 1);
  EXPECT_TRUE(s.found());
}

}  // namespace
}  // namespace korv
