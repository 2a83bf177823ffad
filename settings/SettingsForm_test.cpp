#include "settings/SettingsForm.h"

#include <gtest/gtest.h>

#include "base/Gbk.h"
#include "format/Separators.h"

namespace korv {
namespace {

TEST(SettingsFormLists, HoldTheOfferedValuesInOrder) {
  const auto& depth = BitDepthItems();
  ASSERT_EQ(depth.size(), 7u);
  EXPECT_EQ(depth[0].text, u"默认");
  EXPECT_EQ(depth[0].value, 2);
  EXPECT_EQ(depth[6].text, u"32位");
  EXPECT_EQ(depth[6].value, 32);

  const auto& quality = QualityItems();
  ASSERT_EQ(quality.size(), 101u);
  EXPECT_EQ(quality[0].text, u"0%");
  EXPECT_EQ(quality[100].text, u"100%");
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(quality[static_cast<size_t>(i)].value, i);

  const auto& keys = KeyItems();
  // 26 letters and 12 function keys make 38 entries, so F1 sits at index 26 and F12 at 37.
  ASSERT_EQ(keys.size(), 38u);
  EXPECT_EQ(keys[0].text, u"A键");
  EXPECT_EQ(keys[0].value, 65);
  EXPECT_EQ(keys[25].text, u"Z键");
  EXPECT_EQ(keys[25].value, 90);
  EXPECT_EQ(keys[26].text, u"F1键");
  EXPECT_EQ(keys[26].value, 112);
  EXPECT_EQ(keys[37].text, u"F12键");
  EXPECT_EQ(keys[37].value, 123);
}

TEST(SettingsFormLists, LookUpByValueAndIndex) {
  EXPECT_EQ(IndexOfValue(BitDepthItems(), 16), 4);
  EXPECT_EQ(IndexOfValue(BitDepthItems(), 0), -1);
  // 121 is F10: 26 letters come first, then 121 - 112 = 9 more entries, which gives 35.
  EXPECT_EQ(IndexOfValue(KeyItems(), 121), 35);
  // 48 is the code of the digit 0; digit keys are not offered.
  EXPECT_EQ(IndexOfValue(KeyItems(), 48), -1);
  EXPECT_EQ(ValueAtIndex(KeyItems(), -1), -1);
  // 38 is one past the last entry, the nearest index that must be rejected.
  EXPECT_EQ(ValueAtIndex(KeyItems(), 38), -1);
}

// The less obvious rows are "- 3" and "--3": after one sign a digit must follow at once, otherwise
// the number is 0. The two long rows check that overflow stops at the 32-bit limits and does not
// wrap.
TEST(ParseLeadingNumber, ReadsTheLeadingDecimalNumber) {
  struct Case {
    std::u16string_view text;
    std::int32_t value;
  } cases[] = {
      {u"", 0},           {u"abc", 0},         {u"15", 15},        {u"  7", 7},
      {u"-1", -1},        {u"+12", 12},        {u"12ab", 12},      {u"1 2", 1},
      {u"- 3", 0},        {u"--3", 0},         {u"0031", 31},      {u"\t\r\n 9", 9},
      {u"99999999999", 2147483647},            {u"-99999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    // Narrowing each character to char is enough for the failure message because the case texts
    // are plain ASCII.
    EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(QualityIndexFor, ClampsAboveAndDropsBelow) {
  EXPECT_EQ(QualityIndexFor(0), 0);
  EXPECT_EQ(QualityIndexFor(55), 55);
  EXPECT_EQ(QualityIndexFor(100), 100);
  EXPECT_EQ(QualityIndexFor(101), 100);
  EXPECT_EQ(QualityIndexFor(-1), -1);
}

// Goes through all eight masks and back again, so the two conversions are shown to be inverses as
// well as to use the right bits.
TEST(ModifierBoxes, FollowTheMaskBits) {
  for (int mask = 0; mask <= 7; ++mask) {
    ModifierBoxes b;
    ASSERT_TRUE(BoxesFromMask(mask, b));
    EXPECT_EQ(b.ctrl, (mask & 1) != 0);
    EXPECT_EQ(b.shift, (mask & 2) != 0);
    EXPECT_EQ(b.alt, (mask & 4) != 0);
    EXPECT_EQ(MaskFromBoxes(b), mask);
  }
}

// The boxes start out mixed, so neither clearing them all nor setting them all on failure would
// pass.
TEST(ModifierBoxes, MaskOutsideRangeLeavesBoxesAlone) {
  for (int mask : {-1, 8, 255}) {
    ModifierBoxes b{true, false, true};
    EXPECT_FALSE(BoxesFromMask(mask, b));
    EXPECT_TRUE(b.ctrl);
    EXPECT_FALSE(b.shift);
    EXPECT_TRUE(b.alt);
  }
}

TEST(ChooseImageFormat, LastCheckedWins) {
  EXPECT_EQ(ChooseImageFormat(false, false, false), 0);
  EXPECT_EQ(ChooseImageFormat(true, false, false), 2);
  EXPECT_EQ(ChooseImageFormat(false, true, false), 1);
  EXPECT_EQ(ChooseImageFormat(false, false, true), 3);
  // With two buttons checked, JPG beats PNG although PNG has the higher number: the order of the
  // tests decides, not the value.
  EXPECT_EQ(ChooseImageFormat(true, true, false), 1);
  EXPECT_EQ(ChooseImageFormat(true, true, true), 3);
}

// PNG is combined with a quality of 30, so the tests can tell that the quality index is filled in
// even while its list is disabled.
CaptureConfig Normal() {
  CaptureConfig c;
  c.bitDepth = 16;
  c.rowStep = 20;
  c.quality = 30;
  c.imageFormat = 2;
  c.accelerate = 1;
  c.captureLayered = 1;
  c.playerTitle = Utf8ToGbk("正在播放");
  c.intervalMs = 100;
  return c;
}

// F9 and F10 without modifiers, found at indices 34 and 35 of the key list.
HotkeySettings DefaultKeys() {
  HotkeySettings h;
  h.startPause = {120, 0};
  h.stop = {121, 0};
  return h;
}

TEST(FillSettingsForm, ShowsTheRecords) {
  HotkeySettings keys;
  // 70 is the letter F, the sixth entry and so index 5; mask 5 is Ctrl 1 plus Alt 4.
  keys.startPause = {70, 5};   // Ctrl+Alt+F
  // The key lookup gives -1, and mask 9 is above 7, so the stop boxes keep their unchecked
  // default.
  keys.stop = {200, 9};        // not offered, mask out of range
  SettingsForm f = FillSettingsForm(Normal(), keys);
  EXPECT_EQ(f.bitDepthIndex, 4);
  EXPECT_EQ(f.rowStepText, u"20");
  EXPECT_EQ(f.intervalText, u"100");
  EXPECT_EQ(f.titleText, u"正在播放");
  EXPECT_TRUE(f.png);
  EXPECT_FALSE(f.jpg || f.bmp || f.qualityEnabled);
  EXPECT_EQ(f.qualityIndex, 30);
  EXPECT_EQ(f.startPauseKeyIndex, 5);
  EXPECT_TRUE(f.startPauseBoxes.ctrl && f.startPauseBoxes.alt && !f.startPauseBoxes.shift);
  EXPECT_EQ(f.stopKeyIndex, -1);
  EXPECT_FALSE(f.stopBoxes.ctrl || f.stopBoxes.shift || f.stopBoxes.alt);
}

TEST(FillSettingsForm, UnknownDepthAndFormatKeepCreationState) {
  CaptureConfig c;  // all zero, as from a file without the keys
  SettingsForm f = FillSettingsForm(c, HotkeySettings{});
  // Depth 0 is not a list value, so the index stays at its default instead of becoming -1.
  EXPECT_EQ(f.bitDepthIndex, 0);
  EXPECT_FALSE(f.png || f.jpg || f.bmp || f.qualityEnabled);
  EXPECT_EQ(f.rowStepText, u"0");
}

TEST(StoreSettingsForm, AcceptsTheLimitsAndStoresEveryField) {
  CaptureConfig c;
  HotkeySettings h;
  SettingsForm f = FillSettingsForm(Normal(), DefaultKeys());
  f.rowStepText = u"30";
  f.intervalText = u"30";
  // An empty title is not refused; the default title is stored in its place, as checked below.
  f.titleText.clear();
  f.bitDepthIndex = 0;
  f.qualityIndex = 77;  // kept even though PNG disables the list
  // A missing stop key is accepted while the start key is set. Its boxes are still stored, so the
  // modifiers become 7 next to a key of -1.
  f.stopKeyIndex = -1;
  f.stopBoxes = {true, true, true};
  ASSERT_EQ(StoreSettingsForm(f, false, c, h), OkCheck::Accepted);
  EXPECT_EQ(c.bitDepth, 2);
  EXPECT_EQ(c.rowStep, 30);
  EXPECT_EQ(c.intervalMs, 30);
  EXPECT_EQ(c.quality, 77);
  EXPECT_EQ(c.imageFormat, 2);
  EXPECT_EQ(c.accelerate, 1);
  EXPECT_EQ(c.captureLayered, 1);
  EXPECT_EQ(c.playerTitle, Utf8ToGbk("正在播放"));
  EXPECT_EQ(h.startPause.key, 120);
  EXPECT_EQ(h.startPause.modifiers, 0);
  EXPECT_EQ(h.stop.key, -1);
  EXPECT_EQ(h.stop.modifiers, 7);

  // The second pass takes the other end of each range, 1 and 800, after 30 and 30 above, so all
  // four limits are shown to be inclusive.
  f.rowStepText = u"1";
  f.intervalText = u"800";
  f.titleText = u"演示";
  ASSERT_EQ(StoreSettingsForm(f, false, c, h), OkCheck::Accepted);
  EXPECT_EQ(c.rowStep, 1);
  EXPECT_EQ(c.intervalMs, 800);
  EXPECT_EQ(c.playerTitle, Utf8ToGbk("演示"));
}

// The first rows are wrong in several ways at once, which fixes the order: recording comes before
// the row step, and the row step before the interval. Empty text reads as 0 and so falls below
// both ranges.
TEST(StoreSettingsForm, RefusalsComeInOrderAndChangeNothing) {
  struct Case {
    bool recording;
    std::u16string_view rowStep;
    std::u16string_view interval;
    OkCheck expected;
  } cases[] = {
      {true, u"0", u"0", OkCheck::Recording},       {false, u"0", u"0", OkCheck::RowStepRange},
      {false, u"31", u"100", OkCheck::RowStepRange}, {false, u"-1", u"100", OkCheck::RowStepRange},
      {false, u"", u"100", OkCheck::RowStepRange},   {false, u"20", u"", OkCheck::IntervalRange},
      {false, u"20", u"29", OkCheck::IntervalRange}, {false, u"20", u"801", OkCheck::IntervalRange},
      {false, u"20", u"abc", OkCheck::IntervalRange}, {false, u"20", u"50ms", OkCheck::Accepted},
  };
  for (const auto& k : cases) {
    CaptureConfig before = Normal();
    // The form is filled with quality 30, so finding 12 afterwards proves that a refusal did not
    // write this field.
    before.quality = 12;
    HotkeySettings keysBefore = DefaultKeys();
    CaptureConfig c = before;
    HotkeySettings h = keysBefore;
    SettingsForm f = FillSettingsForm(Normal(), HotkeySettings{});
    f.rowStepText = k.rowStep;
    f.intervalText = k.interval;
    EXPECT_EQ(StoreSettingsForm(f, k.recording, c, h), k.expected);
    if (k.expected != OkCheck::Accepted) {
      EXPECT_EQ(c.quality, 12);
      EXPECT_EQ(c.rowStep, 20);
      EXPECT_EQ(c.intervalMs, 100);
      EXPECT_EQ(h.startPause.key, 120);
      EXPECT_EQ(h.stop.key, 121);
    } else {
      // "50ms" is accepted because parsing stops at the first character that is not a digit.
      EXPECT_EQ(c.intervalMs, 50);
    }
  }
}

TEST(StoreSettingsForm, RefusesATitleTheRecordingCannotHoldAndTwoEqualHotkeys) {
  struct Case {
    std::u16string title;
    int stopKeyIndex;
    ModifierBoxes stopBoxes;
    std::u16string_view interval;
    OkCheck expected;
  } cases[] = {
      {u"(*^__^*) 1……", 35, {}, u"100", OkCheck::TitleSeparator},
      {u"片头" + GbkToUtf16(FrameSeparator()), 35, {}, u"100", OkCheck::TitleSeparator},
      {GbkToUtf16(ContainerSeparator()) + u"尾", 35, {}, u"100", OkCheck::TitleSeparator},
      {u"(*^__^*) 1…", 35, {}, u"100", OkCheck::Accepted},
      {u"(*^__^*) 1……", 35, {}, u"900", OkCheck::IntervalRange},  // the earlier check speaks first
      {u"演示", 34, {}, u"100", OkCheck::SameHotkeys},               // F9 for both
      {u"(*^__^*) 2……", 34, {}, u"100", OkCheck::TitleSeparator},
      {u"演示", 34, {true, false, false}, u"100", OkCheck::Accepted},  // Ctrl+F9 is another hotkey
      // Stored, it would come back as "??? ü ? x".
      {u"한국어 ü ☃ x", 35, {}, u"100", OkCheck::TitleNotGbk},
      {u"☃", 35, {}, u"100", OkCheck::TitleNotGbk},
      {u"x\U0001F600", 35, {}, u"100", OkCheck::TitleNotGbk},
      {u"一\xD800", 35, {}, u"100", OkCheck::TitleNotGbk},  // half a surrogate pair
      {u"ü é 正在播放 ①", 35, {}, u"100", OkCheck::Accepted},
      {u"한국어", 35, {}, u"900", OkCheck::IntervalRange},
      {u"한국어 ……", 35, {}, u"100", OkCheck::TitleNotGbk},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(GbkToUtf8(Utf16ToGbk(k.title)));
    const CaptureConfig before = Normal();
    CaptureConfig c = before;
    HotkeySettings h = DefaultKeys();
    SettingsForm f = FillSettingsForm(before, h);
    f.titleText = k.title;
    f.stopKeyIndex = k.stopKeyIndex;
    f.stopBoxes = k.stopBoxes;
    f.rowStepText = u"7";
    f.intervalText = k.interval;
    EXPECT_EQ(StoreSettingsForm(f, false, c, h), k.expected);
    if (k.expected == OkCheck::Accepted) {
      EXPECT_EQ(c.playerTitle, Utf16ToGbk(k.title));
      EXPECT_EQ(c.rowStep, 7);
      continue;
    }
    EXPECT_EQ(c.playerTitle, before.playerTitle);
    EXPECT_EQ(c.rowStep, before.rowStep);
    EXPECT_EQ(h.stop.key, 121);
  }
  // Two lists without a selection are no hotkeys, so not the same one.
  CaptureConfig c = Normal();
  HotkeySettings h = DefaultKeys();
  SettingsForm f = FillSettingsForm(c, h);
  f.startPauseKeyIndex = f.stopKeyIndex = -1;
  EXPECT_EQ(StoreSettingsForm(f, false, c, h), OkCheck::Accepted);
}

TEST(OkCheckMessage, Texts) {
  EXPECT_EQ(OkCheckMessage(OkCheck::Recording), u"录像时无法设置，请先关闭录像！");
  EXPECT_EQ(OkCheckMessage(OkCheck::RowStepRange), u"帧数必须大于1且小于30");
  EXPECT_EQ(OkCheckMessage(OkCheck::IntervalRange), u"录制间隔必须大于30且小于800");
  EXPECT_EQ(OkCheckMessage(OkCheck::SameHotkeys), u"开始/暂停快捷键和停止快捷键不能相同");
  EXPECT_EQ(OkCheckMessage(OkCheck::TitleNotGbk), u"窗口标题含有GBK编码无法保存的字符");
  const std::u16string title(OkCheckMessage(OkCheck::TitleSeparator));
  EXPECT_EQ(title.rfind(u"窗口标题不能包含", 0), 0u);
  for (std::string_view sep : {ContainerSeparator(), FieldSeparator(), FrameSeparator()})
    EXPECT_NE(title.find(GbkToUtf16(sep)), std::u16string::npos);
  EXPECT_TRUE(OkCheckMessage(OkCheck::Accepted).empty());
}

}  // namespace
}  // namespace korv
