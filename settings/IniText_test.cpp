/*
 * Checks INI lookup, name comparison, value reading and editing on short texts given as byte
 * strings. The lookup cases form a table run by one parameterized test, each parsing its own text.
 * The editing tests compare the complete output of Str, so a change to any other line shows up as
 * well. GBK characters are written as hex escapes, which makes the lead and trail bytes visible.
 */
#include "settings/IniText.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

struct FindCase {
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // nullptr: not found
};

class IniFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(IniFind, ReadsLikeTheProfileCalls) {
  const FindCase& c = GetParam();
  std::optional<Text> v = IniText(c.text).Find(c.section, c.key);
  // A null expectation means that Find must return nothing, which is different from the empty
  // string expected for "k=".
  if (c.expected) {
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.expected) << c.text;
  } else {
    EXPECT_FALSE(v.has_value()) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFind,
    ::testing::Values(
        FindCase{"[s]\r\nk=v\r\n", "s", "k", "v"},
        FindCase{"[s]\nk=v", "s", "k", "v"},                       // LF, no final break
        FindCase{"[s]\rk=v\r", "s", "k", "v"},                     // lone CR
        FindCase{"  [ s ]  \r\n \t K \t=\t v w \t\r\n", "s", "k", "v w"},
        FindCase{"[S]\r\nKEY=1\r\n", " s ", " key ", "1"},         // case and blanks
        FindCase{"[s]\r\nk\r\n", "s", "k", nullptr},               // no '=': no value
        FindCase{"[s]\r\nk=\r\n", "s", "k", ""},
        FindCase{"[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        FindCase{"[s]\r\nk=1\r\nk=2\r\n", "s", "k", "1"},           // first key wins
        FindCase{"[s]\r\nx=1\r\n[s]\r\nk=2\r\n", "s", "k", nullptr},  // first section only
        FindCase{"[t]\r\nk=1\r\n", "s", "k", nullptr},
        FindCase{"k=1\r\n[s]\r\n", "s", "k", nullptr},             // before any section
        FindCase{"[s]\r\nk=\"q\"\r\n", "s", "k", "\"q\""},          // quotes kept by Find
        FindCase{"[s]\r\n\r\n\r\nk=v\r\n", "s", "k", "v"},
        // 0xB0 0x5D is one GBK character whose trail byte is ']': no header.
        FindCase{"[s\xB0\x5D\r\nk=v\r\n", "s\xB0", "k", nullptr},
        FindCase{"[\xC5\xE4\xD6\xC3]\r\n\xCE\xBB\xC9\xEE=16\r\n", "\xC5\xE4\xD6\xC3",
                 "\xCE\xBB\xC9\xEE", "16"}));

TEST(IniNames, FoldAsciiButNotDoubleByteCharacters) {
  EXPECT_TRUE(IniNamesEqual("Key", "kEY"));
  EXPECT_FALSE(IniNamesEqual("key", "keys"));
  // Trail bytes 'A' and 'a' make two different characters.
  EXPECT_FALSE(IniNamesEqual("\x81\x41", "\x81\x61"));
  // The double-byte character matches exactly, and folding resumes with the plain letter after it.
  EXPECT_TRUE(IniNamesEqual("\x81\x41x", "\x81\x41X"));
}

TEST(IniGetString, FallbackQuotesAndLength) {
  IniText ini("[s]\r\nq=\"quoted\"\r\nq1='x'\r\nhalf=\"open\r\nlong=ab\xB0\xA1\r\n");
  // Matching quotes of either kind are removed; "half" below keeps its quote because the value
  // does not end in one.
  EXPECT_EQ(ini.GetString("s", "q", "d"), "quoted");
  EXPECT_EQ(ini.GetString("s", "q1", "d"), "x");
  EXPECT_EQ(ini.GetString("s", "half", "d"), "\"open");
  EXPECT_EQ(ini.GetString("s", "missing", "dflt  "), "dflt");
  EXPECT_EQ(ini.GetString("s", "missing", "\"d\""), "d");
  EXPECT_EQ(ini.GetString("s", "", "d"), "d");
  // A cut never splits a double-byte character.
  EXPECT_EQ(ini.GetString("s", "long", "", 4), "ab");
  // A buffer of 5 leaves 4 bytes besides the NUL, just enough for "ab" and the double-byte
  // character; a buffer of 4 leaves 3, which would cut that character in two.
  EXPECT_EQ(ini.GetString("s", "long", "", 5), "ab\xB0\xA1");
}

TEST(IniSetString, NewTextHasSectionAndKeyWithCrLf) {
  IniText ini;
  ini.SetString("s", "a", "1");
  ini.SetString("s", "b", "2");
  EXPECT_EQ(ini.Str(), "[s]\r\na=1\r\nb=2\r\n");
}

TEST(IniSetString, EditsInPlaceAndKeepsOtherLines) {
  IniText ini("; note\r\n[s]\r\n  A = old \r\nz=9\r\n\r\n[t]\r\nx=1\r\n");
  // The lookup ignores case, and the rewritten line keeps the capital A from the text.
  ini.SetString("s", "a", "new");
  // The new key goes after z=9 and before the empty line, so the gap ahead of [t] remains.
  ini.SetString("s", "added", "v");
  ini.SetString("u", "k", "w");
  EXPECT_EQ(ini.Str(),
            "; note\r\n[s]\r\nA=new\r\nz=9\r\nadded=v\r\n\r\n[t]\r\nx=1\r\n[u]\r\nk=w\r\n");
}

TEST(IniSetString, ValueCannotAddLines) {
  IniText ini;
  // Removing the line breaks joins the pieces into one value, "a[s]k=x". Reading splits at the
  // first '=', so the line still belongs to "title".
  ini.SetString("s", "title", "  a\r\n[s]\r\nk=x");
  // The explicit length of 3 carries the NUL and the "c" into the call; a plain literal would
  // already end at "b".
  ini.SetString("s", "nul", std::string_view("b\0c", 3));
  EXPECT_EQ(ini.Str(), "[s]\r\ntitle=a[s]k=x\r\nnul=b\r\n");
  EXPECT_FALSE(ini.Find("s", "k").has_value());
}

TEST(IniText, ParsedTextWritesBackUnchanged) {
  // The input already uses CRLF throughout, including after the last line, since Str writes that
  // ending whatever the source had. The blanks in "b = 2" survive because parsing stores raw
  // lines.
  const char* text = "[s]\r\na=1\r\n; c\r\n\r\n[t]\r\nb = 2\r\n";
  EXPECT_EQ(IniText(text).Str(), text);
}

}  // namespace
}  // namespace korv
