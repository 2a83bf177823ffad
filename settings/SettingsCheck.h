#pragma once
// The settings window's rules applied to settings from anywhere else, above
// all from a settings file that was edited, cut short or damaged: a value
// that would break the capture engine, the timer or the recording is replaced
// by the Normal preset's value, so that no settings file can break a
// recording. Every other value is kept as the file holds it.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/Bytes.h"
#include "capture/CaptureConfig.h"
#include "format/Separators.h"
#include "settings/HotkeySettings.h"
#include "settings/IniText.h"
#include "settings/SettingsStore.h"

namespace korv {

// What the window offers or accepts.
bool IsOfferedBitDepth(std::int32_t bitDepth);  // "默认" 2, 1, 4, 8, 16, 24, 32
bool IsValidRowStep(std::int32_t rowStep);      // 1 to 30
bool IsOfferedQuality(std::int32_t quality);    // 0 to 100
bool IsImageFormat(std::int32_t format);        // 1 JPG, 2 PNG, 3 BMP
bool IsValidInterval(std::int32_t intervalMs);  // 30 to 800
bool SameHotkey(const HotkeySpec& a, const HotkeySpec& b);

// Free of separators; the empty title plays too.
bool IsPlayableTitle(std::string_view gbk);
// `title`, or the default title when a recording built with it would not play.
const Text& PlayableTitle(const Text& title);

// Each field the window would not store takes the Normal preset's value.
// True when anything changed.
bool CheckCaptureConfig(CaptureConfig& config);
// Two equal hotkeys both become F9 and F10. Any other key and mask stays: a
// key outside the lists is used as it is, a mask outside 0 to 7 never fires.
bool CheckHotkeySettings(HotkeySettings& hotkeys);

// The records from the settings text, each key checked: a missing key, and an
// engine or timer value that is unreadable (no digits) or outside the
// window's ranges, takes the Normal preset's value (F9 and F10 for missing
// hotkeys). A boolean is true only as "真"; a hotkey without digits is 0.
// True when the text is not as SaveSettings would write these records.
bool ReadCheckedSettings(const IniText& ini, CaptureConfig& config, HotkeySettings& hotkeys,
                         bool& skipFinishedPrompt);

// The start-up load: the records from the file, checked as above; when any
// key was replaced (a damaged, plain-text, empty or incomplete file among
// them) the file is written back at once with the valid records. True when it
// was written back.
bool LoadCheckedSettings(const std::filesystem::path& path, CaptureConfig& config,
                         HotkeySettings& hotkeys, bool& skipFinishedPrompt,
                         SettingsFiles& files = PortableSettingsFiles());

}  // namespace korv
