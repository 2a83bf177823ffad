#pragma once
// The settings window's rules applied to settings from anywhere else, above
// all from a settings file that was edited, cut short or damaged: a value the
// window would not store is replaced by the Normal preset's value (the
// hotkeys by F9 and F10), so that no settings file can break a recording.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/Bytes.h"
#include "capture/CaptureConfig.h"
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

// True when `gbk` holds one of the recording format's separators: as a
// title it would cut the recording's fields apart.
bool ContainsSeparator(std::string_view gbk);
// Not empty and free of separators.
bool IsPlayableTitle(std::string_view gbk);
// `title`, or the default title when a recording built with it would not play.
const Text& PlayableTitle(const Text& title);

// Each field the window would not store takes the Normal preset's value.
// True when anything changed.
bool CheckCaptureConfig(CaptureConfig& config);
// A key outside the lists becomes F9 (start/pause) or F10 (stop), a mask
// outside 0 to 7 becomes 0; two equal hotkeys both become F9 and F10.
bool CheckHotkeySettings(HotkeySettings& hotkeys);

// The records from the settings text, each key checked: one that is missing,
// unreadable (an integer without digits, a boolean other than "真" or "假")
// or outside the window's ranges takes the Normal preset's value. True when
// any key was replaced, that is, when the text is not a valid settings text.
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
