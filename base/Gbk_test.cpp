/*
 * Checks the conversions against known GBK bytes, in both directions and through UTF-16, so that
 * whichever converter the platform uses is held to the same results.
 */
#include "base/Gbk.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(Gbk, RoundTripsChineseText) {
  // "正在播放" is D5FD D4DA B2A5 B7C5 in GBK.
  const std::string gbk = Utf8ToGbk("正在播放");
  EXPECT_EQ(gbk, "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5");
  EXPECT_EQ(GbkToUtf8(gbk), "正在播放");
  EXPECT_EQ(GbkToUtf16(gbk), u"正在播放");
  EXPECT_EQ(Utf16ToGbk(u"正在播放"), gbk);
}

TEST(Gbk, EllipsisIsTwoA1ADPairs) {
  EXPECT_EQ(Utf8ToGbk("(*^__^*) 3……"), std::string("(*^__^*) 3\xA1\xAD\xA1\xAD"));
}

TEST(Gbk, EmptyStaysEmpty) {
  EXPECT_EQ(Utf8ToGbk(""), "");
  EXPECT_EQ(GbkToUtf16(""), u"");
}

}  // namespace
}  // namespace korv
