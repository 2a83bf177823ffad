#include "format/Split.h"

#include <gtest/gtest.h>

#include <cstring>

#include "format/Separators.h"

namespace korv {
namespace {

std::vector<std::string> Pieces(const std::string& in, const std::string& sep) {
  std::vector<std::string> out;
  for (const Bytes& b : Split(ToBytes(in), sep)) out.emplace_back(AsView(b));
  return out;
}

TEST(Split, FollowsThePieceRule) {
  struct Case {
    const char* input;
    const char* sep;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"", "|", {}},
      {"abc", "|", {"abc"}},
      {"|", "|", {""}},
      {"a|", "|", {"a"}},
      {"|a", "|", {"", "a"}},
      {"a||b", "|", {"a", "", "b"}},
      {"a|b|", "|", {"a", "b"}},
      {"a|b|c", "|", {"a", "b", "c"}},
      {"||", "|", {"", ""}},
      // Occurrences never overlap: "aaa" holds one "aa", then "a" remains.
      {"aaa", "aa", {"", "a"}},
      {"aaaa", "aa", {"", ""}},
      {"xaby", "ab", {"x", "y"}},
      {"ab", "abc", {"ab"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pieces(c.input, c.sep), c.pieces) << '"' << c.input << "\" at \"" << c.sep << '"';
    EXPECT_EQ(CountPieces(reinterpret_cast<const std::uint8_t*>(c.input), std::strlen(c.input), c.sep),
              c.pieces.size());
  }
}

TEST(Split, SpansPointIntoTheInput) {
  const Bytes in = ToBytes("one|two");
  const std::vector<ByteSpan> spans = SplitSpans(in.data(), in.size(), "|");
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].data, in.data());
  EXPECT_EQ(spans[1].View(), "two");
}

TEST(Split, EmptySeparatorGivesTheWholeInput) {
  EXPECT_EQ(Pieces("abc", ""), std::vector<std::string>{"abc"});
}

TEST(Separators, AreTheGbkBytes) {
  const std::string head = "\x28\x2A\x5E\x5F\x5F\x5E\x2A\x29\x20";
  const std::string tail = "\xA1\xAD\xA1\xAD";
  EXPECT_EQ(ContainerSeparator(), head + "3" + tail);
  EXPECT_EQ(FieldSeparator(), head + "1" + tail);
  EXPECT_EQ(FrameSeparator(), head + "2" + tail);
  EXPECT_EQ(FrameSeparator().size(), 14u);
}

}  // namespace
}  // namespace korv
