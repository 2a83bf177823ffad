#include "settings/SettingsForm.h"

#include <limits>

#include "base/Gbk.h"
#include "format/PlayerTitle.h"
#include "format/Separators.h"
#include "settings/SettingsCheck.h"

namespace korv {

namespace {

// Takes the digits from the right and puts each in front: -205 gives 5, then 05, then 205, and the
// sign goes on last.
std::u16string Decimal(std::int32_t v) {
  // Built by hand: std::to_string gives char, and the core has no u16 formatter.
  std::int64_t n = v;
  // The 64-bit copy matters here, because negating the smallest 32-bit value would overflow in 32
  // bits.
  bool negative = n < 0;
  if (negative) n = -n;
  std::u16string digits;
  // The body runs at least once, so 0 comes out as "0" and not as an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n > 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

std::vector<ListItem> MakeQualityItems() {
  std::vector<ListItem> items;
  for (std::int32_t i = 0; i <= 100; ++i) items.push_back({Decimal(i) + u"%", i});
  return items;
}

std::vector<ListItem> MakeKeyItems() {
  std::vector<ListItem> items;
  for (char16_t c = u'A'; c <= u'Z'; ++c) items.push_back({std::u16string(1, c) + u"键", c});
  // Letters use their character codes as key values; F1 to F12 follow as 112 to 123, so F9 is 111
  // + 9 = 120.
  for (std::int32_t f = 1; f <= 12; ++f) items.push_back({u"F" + Decimal(f) + u"键", 111 + f});
  return items;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

const std::vector<ListItem>& BitDepthItems() {
  // The first entry is the initial selection, and its value is 2, not 0.
  static const std::vector<ListItem> items = {{u"默认", 2},  {u"1位", 1},   {u"4位", 4},  {u"8位", 8},
                                              {u"16位", 16}, {u"24位", 24}, {u"32位", 32}};
  return items;
}

const std::vector<ListItem>& QualityItems() {
  static const std::vector<ListItem> items = MakeQualityItems();
  return items;
}

const std::vector<ListItem>& KeyItems() {
  static const std::vector<ListItem> items = MakeKeyItems();
  return items;
}

int IndexOfValue(const std::vector<ListItem>& items, std::int32_t value) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].value == value) return static_cast<int>(i);
  }
  return -1;
}

std::int32_t ValueAtIndex(const std::vector<ListItem>& items, int index) {
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // one.
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return -1;
  return items[static_cast<std::size_t>(index)].value;
}

std::int32_t ParseLeadingNumber(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  std::int64_t n = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    n = n * 10 + (text[i] - u'0');
    // Capping at 2147483648 after every digit keeps the next multiplication by ten well within 64
    // bits, however long the digit run is.
    if (n > kLimit) n = kLimit;
  }
  // The cap is one above the largest positive value, so the smallest 32-bit value can still be
  // reached; the positive branch below takes that one off again.
  if (negative) return static_cast<std::int32_t>(-n);
  return static_cast<std::int32_t>(n >= kLimit ? kLimit - 1 : n);
}

int QualityIndexFor(std::int32_t quality) {
  if (quality < 0) return -1;
  if (quality > 100) return 100;
  return quality;
}

bool BoxesFromMask(std::int32_t mask, ModifierBoxes& boxes) {
  if (mask < 0 || mask > 7) return false;
  boxes.ctrl = (mask & 1) != 0;
  boxes.shift = (mask & 2) != 0;
  boxes.alt = (mask & 4) != 0;
  return true;
}

std::int32_t MaskFromBoxes(const ModifierBoxes& boxes) {
  return (boxes.ctrl ? 1 : 0) + (boxes.shift ? 2 : 0) + (boxes.alt ? 4 : 0);
}

// Later tests overwrite earlier ones, so with PNG and JPG both set the result is 1.
std::int32_t ChooseImageFormat(bool png, bool jpg, bool bmp) {
  std::int32_t format = 0;
  if (png) format = 2;
  if (jpg) format = 1;
  if (bmp) format = 3;
  return format;
}

SettingsForm FillSettingsForm(const CaptureConfig& config, const HotkeySettings& hotkeys) {
  SettingsForm form;
  int depth = IndexOfValue(BitDepthItems(), config.bitDepth);
  if (depth >= 0) form.bitDepthIndex = depth;
  form.rowStepText = Decimal(config.rowStep);
  form.captureLayered = config.captureLayered != 0;
  form.accelerate = config.accelerate != 0;
  form.highlightPointer = config.highlightPointer != 0;
  form.showClicks = config.showClicks != 0;
  form.jpg = config.imageFormat == 1;
  form.png = config.imageFormat == 2;
  form.bmp = config.imageFormat == 3;
  form.qualityEnabled = config.imageFormat == 1;
  form.qualityIndex = QualityIndexFor(config.quality);
  form.titleText = GbkToUtf16(config.playerTitle);
  form.intervalText = Decimal(config.intervalMs);
  form.startPauseKeyIndex = IndexOfValue(KeyItems(), hotkeys.startPause.key);
  BoxesFromMask(hotkeys.startPause.modifiers, form.startPauseBoxes);
  form.stopKeyIndex = IndexOfValue(KeyItems(), hotkeys.stop.key);
  BoxesFromMask(hotkeys.stop.modifiers, form.stopBoxes);
  return form;
}

bool ConvertsToGbkExactly(std::u16string_view text) { return GbkToUtf16(Utf16ToGbk(text)) == text; }

OkCheck StoreSettingsForm(const SettingsForm& form, bool recordingActive, CaptureConfig& config,
                          HotkeySettings& hotkeys) {
  if (recordingActive) return OkCheck::Recording;
  const std::int32_t rowStep = ParseLeadingNumber(form.rowStepText);
  if (rowStep > 30 || rowStep < 1) return OkCheck::RowStepRange;
  const std::int32_t interval = ParseLeadingNumber(form.intervalText);
  if (interval > 800 || interval < 30) return OkCheck::IntervalRange;
  if (!ConvertsToGbkExactly(form.titleText)) return OkCheck::TitleNotGbk;
  const Text title = form.titleText.empty() ? DefaultPlayerTitle() : Utf16ToGbk(form.titleText);
  if (ContainsSeparator(title)) return OkCheck::TitleSeparator;
  const HotkeySpec startPause{ValueAtIndex(KeyItems(), form.startPauseKeyIndex), MaskFromBoxes(form.startPauseBoxes)};
  const HotkeySpec stop{ValueAtIndex(KeyItems(), form.stopKeyIndex), MaskFromBoxes(form.stopBoxes)};
  // Two lists without a selection hold no hotkey at all.
  if (startPause.key != -1 && SameHotkey(startPause, stop)) return OkCheck::SameHotkeys;

  config.bitDepth = ValueAtIndex(BitDepthItems(), form.bitDepthIndex);
  config.rowStep = rowStep;
  config.quality = ValueAtIndex(QualityItems(), form.qualityIndex);
  config.imageFormat = ChooseImageFormat(form.png, form.jpg, form.bmp);
  config.accelerate = form.accelerate ? 1 : 0;
  config.captureLayered = form.captureLayered ? 1 : 0;
  config.highlightPointer = form.highlightPointer ? 1 : 0;
  config.showClicks = form.showClicks ? 1 : 0;
  config.playerTitle = title;
  config.intervalMs = interval;
  hotkeys.startPause.key = startPause.key;
  hotkeys.stop.key = stop.key;
  hotkeys.startPause.modifiers = startPause.modifiers;
  hotkeys.stop.modifiers = stop.modifiers;
  return OkCheck::Accepted;
}

std::u16string_view OkCheckMessage(OkCheck check) {
  switch (check) {
    case OkCheck::Recording: return u"录像时无法设置，请先关闭录像！";
    case OkCheck::RowStepRange: return u"帧数必须大于1且小于30";
    case OkCheck::IntervalRange: return u"录制间隔必须大于30且小于800";
    case OkCheck::TitleSeparator: {
      // Built from the separators themselves: no image holds them as literals.
      static const std::u16string text = u"窗口标题不能包含“" + GbkToUtf16(FieldSeparator()) + u"”、“" +
                                         GbkToUtf16(FrameSeparator()) + u"”或“" +
                                         GbkToUtf16(ContainerSeparator()) + u"”";
      return text;
    }
    case OkCheck::TitleNotGbk: return u"窗口标题含有GBK编码无法保存的字符";
    case OkCheck::SameHotkeys: return u"开始/暂停快捷键和停止快捷键不能相同";
    case OkCheck::Accepted: break;
  }
  return {};
}

}  // namespace korv
