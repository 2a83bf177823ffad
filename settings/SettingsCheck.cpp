#include "settings/SettingsCheck.h"

#include <optional>
#include <utility>

#include "format/Separators.h"
#include "settings/Presets.h"
#include "settings/SettingsForm.h"

namespace korv {
namespace {

constexpr HotkeySpec kStartPauseDefault{120, 0};  // F9
constexpr HotkeySpec kStopDefault{121, 0};        // F10

const CaptureConfig& NormalConfig() {
  // Built once from the preset, so the fallbacks here cannot drift from what the Normal preset
  // assigns.
  static const CaptureConfig normal = [] {
    CaptureConfig c;
    AssignPreset(Preset::Normal, c);
    return c;
  }();
  return normal;
}

bool IsFlag(std::int32_t v) { return v == 0 || v == 1; }

// Replaces `value` with `fallback` unless it passes `valid`; true when replaced.
template <typename T, typename Valid>
bool Keep(T& value, const T& fallback, Valid valid) {
  if (valid(value)) return false;
  value = fallback;
  return true;
}

// Blanks, an optional sign, then at least one digit: what ParseSettingsInt
// reads as a number rather than as the 0 of no number.
bool HasLeadingNumber(std::string_view text) {
  // For " 12ab" the blank is skipped and '1' decides: true. "abc", "-" and "+-5" are false, as one
  // sign at most is skipped before the digit.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// The value as LoadSettings reads it, or nothing when the key is missing.
std::optional<Text> Value(const IniText& ini, SettingsKey key) {
  const Text& name = SettingsKeyName(key);
  // With GetString's "" fallback alone, a missing key and an empty value would look the same, so
  // Find settles first whether the key is there.
  if (!ini.Find(SettingsSection(), name)) return std::nullopt;
  return ini.GetString(SettingsSection(), name, "");
}

}  // namespace

bool IsOfferedBitDepth(std::int32_t bitDepth) { return IndexOfValue(BitDepthItems(), bitDepth) >= 0; }
bool IsValidRowStep(std::int32_t rowStep) { return rowStep >= 1 && rowStep <= 30; }
bool IsOfferedQuality(std::int32_t quality) { return IndexOfValue(QualityItems(), quality) >= 0; }
bool IsImageFormat(std::int32_t format) { return format >= 1 && format <= 3; }
bool IsValidInterval(std::int32_t intervalMs) { return intervalMs >= 30 && intervalMs <= 800; }

bool SameHotkey(const HotkeySpec& a, const HotkeySpec& b) {
  return a.key == b.key && a.modifiers == b.modifiers;
}

bool IsPlayableTitle(std::string_view gbk) { return !ContainsSeparator(gbk); }

// Returns a reference to the argument itself or to the static default, so the result must not be
// kept longer than `title` lives.
const Text& PlayableTitle(const Text& title) { return IsPlayableTitle(title) ? title : DefaultPlayerTitle(); }

bool CheckCaptureConfig(CaptureConfig& c) {
  const CaptureConfig& n = NormalConfig();
  bool changed = false;
  // |= and not ||, which would stop calling Keep after the first replaced field and leave later
  // ones unchecked.
  changed |= Keep(c.bitDepth, n.bitDepth, IsOfferedBitDepth);
  changed |= Keep(c.rowStep, n.rowStep, IsValidRowStep);
  changed |= Keep(c.captureLayered, n.captureLayered, IsFlag);
  changed |= Keep(c.quality, n.quality, IsOfferedQuality);
  changed |= Keep(c.imageFormat, n.imageFormat, IsImageFormat);
  changed |= Keep(c.accelerate, n.accelerate, IsFlag);
  changed |= Keep(c.playerTitle, n.playerTitle, [](const Text& t) { return IsPlayableTitle(t); });
  changed |= Keep(c.intervalMs, n.intervalMs, IsValidInterval);
  return changed;
}

bool CheckHotkeySettings(HotkeySettings& h) {
  // Any key and mask is kept: a key the lists do not offer still works, and a
  // mask outside 0 to 7 only switches its hotkey off, neither can break a run.
  // One key for both would only ever pause: the stop registration is refused.
  if (!SameHotkey(h.startPause, h.stop)) return false;
  h.startPause = kStartPauseDefault;
  h.stop = kStopDefault;
  return true;
}

bool ReadCheckedSettings(const IniText& ini, CaptureConfig& config, HotkeySettings& hotkeys,
                         bool& skipFinishedPrompt) {
  const CaptureConfig& n = NormalConfig();
  bool replaced = false;
  auto integer = [&](SettingsKey key, std::int32_t fallback) {
    std::optional<Text> v = Value(ini, key);
    if (v && HasLeadingNumber(*v)) return ParseSettingsInt(*v);
    replaced = true;
    return fallback;
  };
  // A hotkey reads as the store reads it: text without a number is key 0,
  // which never fires.
  auto hotkey = [&](SettingsKey key, std::int32_t fallback) {
    std::optional<Text> v = Value(ini, key);
    if (!v || !HasLeadingNumber(*v)) replaced = true;
    return v ? ParseSettingsInt(*v) : fallback;
  };
  // Only "真" is true; any other text ("1" too) is false and written back as "假".
  auto boolean = [&](SettingsKey key, std::int32_t fallback) {
    std::optional<Text> v = Value(ini, key);
    if (!v || (*v != FormatSettingsBool(true) && *v != FormatSettingsBool(false))) replaced = true;
    return v ? (ParseSettingsBool(*v) ? 1 : 0) : fallback;
  };
  config.bitDepth = integer(SettingsKey::BitDepth, n.bitDepth);
  config.rowStep = integer(SettingsKey::RowStep, n.rowStep);
  config.quality = integer(SettingsKey::Quality, n.quality);
  config.imageFormat = integer(SettingsKey::ImageFormat, n.imageFormat);
  config.accelerate = boolean(SettingsKey::Accelerate, n.accelerate);
  std::optional<Text> title = Value(ini, SettingsKey::PlayerTitle);
  if (!title) replaced = true;
  config.playerTitle = title ? *title : n.playerTitle;
  config.intervalMs = integer(SettingsKey::IntervalMs, n.intervalMs);
  config.captureLayered = boolean(SettingsKey::CaptureLayered, n.captureLayered);
  hotkeys.startPause.key = hotkey(SettingsKey::StartPauseKey, kStartPauseDefault.key);
  hotkeys.startPause.modifiers = hotkey(SettingsKey::StartPauseMods, kStartPauseDefault.modifiers);
  hotkeys.stop.key = hotkey(SettingsKey::StopKey, kStopDefault.key);
  hotkeys.stop.modifiers = hotkey(SettingsKey::StopMods, kStopDefault.modifiers);
  replaced |= CheckCaptureConfig(config);
  replaced |= CheckHotkeySettings(hotkeys);
  // Absent until the finished prompt stores it; any other text is false.
  skipFinishedPrompt = Value(ini, SettingsKey::SkipPrompt) == FormatSettingsBool(true);
  // Absent in files from before the highlights: off, and nothing to repair.
  for (const auto [key, field] : {std::pair{SettingsKey::HighlightPointer, &CaptureConfig::highlightPointer},
                                  std::pair{SettingsKey::ShowClicks, &CaptureConfig::showClicks}}) {
    config.*field = Value(ini, key) ? boolean(key, 0) : 0;
  }
  return replaced;
}

bool LoadCheckedSettings(const std::filesystem::path& path, CaptureConfig& config, HotkeySettings& hotkeys,
                         bool& skipFinishedPrompt, SettingsFiles& files) {
  // Not a packed block (plain text, damaged, empty) reads as no keys at all.
  IniText ini = files.Exists(path) ? ReadSettingsText(path, files) : IniText();
  // A missing file takes the same path: with no keys everything falls back to defaults, and the
  // save below creates the file.
  if (!ReadCheckedSettings(ini, config, hotkeys, skipFinishedPrompt)) return false;
  // The result of the save is passed on, so false does not prove that the file was valid. The
  // records in memory are already repaired either way.
  return SaveSettings(path, config, hotkeys, files);
}

}  // namespace korv
