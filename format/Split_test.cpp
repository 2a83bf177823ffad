/*
 * Checks the splitting functions against literal cases, then uses Split as the reference for
 * SplitStream on generated inputs. The remaining tests check that spans alias the input, which
 * pieces CountPieces hands back, what an empty separator does, and the exact bytes of the three
 * format separators.
 */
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
  // Split and CountPieces are held to the same table, so the two cannot drift apart. The inputs
  // are measured with strlen and therefore cannot contain a zero byte.
  for (const Case& c : cases) {
    EXPECT_EQ(Pieces(c.input, c.sep), c.pieces) << '"' << c.input << "\" at \"" << c.sep << '"';
    EXPECT_EQ(CountPieces(reinterpret_cast<const std::uint8_t*>(c.input), std::strlen(c.input), c.sep),
              c.pieces.size());
  }
}

// Pieces of SplitStream, the input fed in slices of `slice` bytes.
std::vector<Bytes> StreamedPieces(const Bytes& in, std::string_view sep, std::size_t slice, std::size_t& count) {
  std::vector<Bytes> out;
  SplitStream split(sep, [&](std::size_t piece, const std::uint8_t* p, std::size_t n) {
    // The index can skip empty pieces: for "a||b" the sink sees piece 0 and then piece 2, and this
    // resize leaves piece 1 empty. Bytes are appended because one piece may arrive over several
    // calls.
    if (out.size() <= piece) out.resize(piece + 1);
    out[piece].insert(out[piece].end(), p, p + n);
  });
  // `slice` must not be 0, or `at` would never advance. The last slice is cut to what is left.
  for (std::size_t at = 0; at < in.size(); at += slice) split.Feed(in.data() + at, std::min(slice, in.size() - at));
  count = split.End();
  // Empty pieces send no bytes; the count says how many there are.
  out.resize(count);
  return out;
}

TEST(SplitStream, GivesSplitsPiecesHoweverTheInputIsCut) {
  const std::string seps[] = {"|", "aa", "ab|", std::string(ContainerSeparator())};
  // A fixed seed makes every run test the same inputs, so a failure can be repeated.
  std::uint32_t seed = 1;
  for (const std::string& sep : seps) {
    for (int round = 0; round < 200; ++round) {
      Bytes in;
      // The shift binds tighter than the mask, so n is 0 to 63. It counts steps, not bytes: a step
      // adds either a whole separator or a single character, and 0 covers empty input.
      const std::size_t n = (seed = seed * 1103515245u + 12345u) >> 16 & 63;
      for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // About one step in five adds a full separator. The other characters also occur in the
        // separators, so false starts such as "a" or "(" are common.
        if ((seed >> 16) % 5 == 0) in.insert(in.end(), sep.begin(), sep.end());
        else in.push_back("ab|("[(seed >> 20) & 3]);
      }
      const std::vector<Bytes> expected = Split(in, sep);
      // Slices of 1 cut every longer separator apart, and 13 is one byte short of the 14-byte
      // container separator. in.size() + 1 feeds everything at once and stays above 0 when the
      // input is empty.
      for (std::size_t slice : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{13}, in.size() + 1}) {
        std::size_t count = 0;
        EXPECT_EQ(StreamedPieces(in, sep, slice, count), expected) << AsView(in) << " slices of " << slice;
        EXPECT_EQ(count, expected.size());
      }
    }
  }
}

TEST(Split, SpansPointIntoTheInput) {
  const Bytes in = ToBytes("one|two");
  const std::vector<ByteSpan> spans = SplitSpans(in.data(), in.size(), "|");
  ASSERT_EQ(spans.size(), 2u);
  // Comparing addresses, not contents, proves that nothing was copied.
  EXPECT_EQ(spans[0].data, in.data());
  EXPECT_EQ(spans[1].View(), "two");
}

TEST(Split, CountGivesTheFirstTwoPieces) {
  const Bytes in = ToBytes("one|two|three");
  ByteSpan second, first;
  EXPECT_EQ(CountPieces(in.data(), in.size(), "|", &second, &first), 3u);
  EXPECT_EQ(first.View(), "one");
  // "two" starts at offset 4, after the three letters of "one" and the separator.
  EXPECT_EQ(second.data, in.data() + 4);
  EXPECT_EQ(second.View(), "two");
}

TEST(Split, EmptySeparatorGivesTheWholeInput) {
  EXPECT_EQ(Pieces("abc", ""), std::vector<std::string>{"abc"});
}

TEST(Separators, AreTheGbkBytes) {
  // Nine bytes here, one digit and four bytes of tail make 14. The digit stays out of this literal
  // because a hex escape takes every hex digit that follows: \x20 and 3 would be read as one
  // value.
  const std::string head = "\x28\x2A\x5E\x5F\x5F\x5E\x2A\x29\x20";
  const std::string tail = "\xA1\xAD\xA1\xAD";
  EXPECT_EQ(ContainerSeparator(), head + "3" + tail);
  EXPECT_EQ(FieldSeparator(), head + "1" + tail);
  EXPECT_EQ(FrameSeparator(), head + "2" + tail);
  EXPECT_EQ(FrameSeparator().size(), 14u);
}

}  // namespace
}  // namespace korv
