#pragma once
// The settings window's logic without the window: what its lists hold, what
// the controls show for a configuration, and OK's checks and store order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/CaptureConfig.h"
#include "settings/HotkeySettings.h"

namespace korv {

// A list entry: the window reads and writes values, never texts.
struct ListItem {
  std::u16string text;
  std::int32_t value = 0;
};

// "默认" 2, "1位" 1, "4位" 4, "8位" 8, "16位" 16, "24位" 24, "32位" 32.
const std::vector<ListItem>& BitDepthItems();
// "0%" ... "100%"; the index equals the value.
const std::vector<ListItem>& QualityItems();
// "A键" ... "Z键" (65 ... 90), then "F1键" ... "F12键" (112 ... 123).
const std::vector<ListItem>& KeyItems();

// Index of the first item with `value`, or -1.
int IndexOfValue(const std::vector<ListItem>& items, std::int32_t value);
// Value of the item at `index`, or -1 when nothing is selected.
std::int32_t ValueAtIndex(const std::vector<ListItem>& items, int index);

// Leading blanks, an optional sign, then digits up to the first non-digit;
// no leading number reads as 0. Saturates instead of wrapping, so a long
// digit run can never come out inside a valid range.
std::int32_t ParseLeadingNumber(std::u16string_view text);

// Quality list index for `quality`: above 100 the last item, below 0 none.
int QualityIndexFor(std::int32_t quality);

struct ModifierBoxes {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};
// Sets the boxes for a mask of 0 to 7 and returns true; any other mask leaves
// them as they are and returns false.
bool BoxesFromMask(std::int32_t mask, ModifierBoxes& boxes);
std::int32_t MaskFromBoxes(const ModifierBoxes& boxes);  // Ctrl 1, Shift 2, Alt 4

// True when GBK holds every character of `text`, so that it comes back from
// the file as it was typed rather than with "?" in place of some.
bool ConvertsToGbkExactly(std::u16string_view text);

// The last checked radio button wins, in the order PNG, JPG, BMP; none is 0.
std::int32_t ChooseImageFormat(bool png, bool jpg, bool bmp);

// Everything the window's controls hold, as indices, texts and flags.
struct SettingsForm {
  int bitDepthIndex = 0;  // "默认" is selected when the list is created
  std::u16string rowStepText;
  bool captureLayered = false;
  bool accelerate = false;
  std::u16string intervalText;
  std::u16string titleText;
  bool bmp = false;
  bool jpg = false;
  bool png = false;
  bool qualityEnabled = false;
  int qualityIndex = -1;
  int startPauseKeyIndex = -1;
  ModifierBoxes startPauseBoxes;
  int stopKeyIndex = -1;
  ModifierBoxes stopBoxes;
  // The "效果" tab. The prompt box is not part of the records: the window
  // fills and stores it through its own callbacks.
  bool highlightPointer = false;
  bool showClicks = false;
  bool showFinishedPrompt = true;
};

// The controls' state when the window opens on these records.
SettingsForm FillSettingsForm(const CaptureConfig& config, const HotkeySettings& hotkeys);

enum class OkCheck {
  Accepted,
  Recording,
  RowStepRange,
  IntervalRange,
  TitleNotGbk,     // the title holds a character that GBK has no code for
  TitleSeparator,  // the title holds a separator of the recording format
  SameHotkeys,     // both hotkeys on the same key and modifiers
};

// OK's checks in order; on Accepted stores every field, on any refusal
// changes nothing. `recordingActive` is true while recording or paused.
OkCheck StoreSettingsForm(const SettingsForm& form, bool recordingActive, CaptureConfig& config,
                          HotkeySettings& hotkeys);

// The message shown for a refusal; empty for Accepted.
std::u16string_view OkCheckMessage(OkCheck check);

}  // namespace korv
