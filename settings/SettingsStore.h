#pragma once
// The settings store: one INI file, section "配置", kept on disk as a
// CompressedBlock of its INI text. Every operation reads the packed file,
// unpacks it in memory, edits the text, packs it and replaces the file through
// a sibling temporary file, so the file is never plain text or half written.
// Nothing is reported to the user; a file that cannot be read reads as empty.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/Bytes.h"
#include "capture/CaptureConfig.h"
#include "settings/HotkeySettings.h"
#include "settings/IniText.h"

namespace korv {

// The file operations the store needs; tests put a failing one in between.
class SettingsFiles {
 public:
  virtual ~SettingsFiles() = default;
  virtual bool Exists(const std::filesystem::path& path) = 0;
  // The whole file, or nothing when it is missing or cannot be read.
  virtual std::optional<Bytes> Read(const std::filesystem::path& path) = 0;
  // Creates or truncates the file and writes all of `bytes` to it.
  virtual bool Write(const std::filesystem::path& path, const Bytes& bytes) = 0;
  // Puts `from` in place of `to` in one step.
  virtual bool Replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual void Remove(const std::filesystem::path& path) = 0;
};

// The files of base/FileIo.h: a write is on the disk before the replace
// puts it in place.
SettingsFiles& PortableSettingsFiles();

// The keys in the order they are read and written.
enum class SettingsKey {
  BitDepth,        // "位深"
  RowStep,         // "帧数"
  Quality,         // "图像质量"
  ImageFormat,     // "图片格式"
  Accelerate,      // "加速模式"
  PlayerTitle,     // "窗口标题"
  IntervalMs,      // "录制间隔"
  CaptureLayered,  // "录制透明体"
  StartPauseKey,   // "播放键"
  StartPauseMods,  // "播放功能键"
  StopKey,         // "停止键"
  StopMods,        // "停止功能键"
  SkipPrompt,      // "取消提示"
  HighlightPointer,  // "突出指针"
  ShowClicks,        // "显示点击"
};
inline constexpr int kSettingsKeyCount = 15;

// GBK names of the section and the keys.
const Text& SettingsSection();
const Text& SettingsKeyName(SettingsKey key);

// Value conversions of the file. Integers: leading blanks, an optional sign,
// digits up to the first non-digit; no number reads 0; out of range
// saturates. Booleans: true exactly when the value is "真".
std::int32_t ParseSettingsInt(std::string_view text);
Text FormatSettingsInt(std::int32_t value);
bool ParseSettingsBool(std::string_view text);
Text FormatSettingsBool(bool value);

// The unpacked text of the file at `path`; empty when the file is missing,
// unreadable or not a valid block.
IniText ReadSettingsText(const std::filesystem::path& path,
                         SettingsFiles& files = PortableSettingsFiles());
// Packs `text` and replaces the file with it; false (file unchanged) on failure.
bool WriteSettingsText(const std::filesystem::path& path, const IniText& text,
                       SettingsFiles& files = PortableSettingsFiles());
// The temporary file a save writes before it replaces the settings file.
std::filesystem::path SettingsTempPath(const std::filesystem::path& path);

bool SettingsFileExists(const std::filesystem::path& path,
                        SettingsFiles& files = PortableSettingsFiles());

// True when `bytes` are a whole packed settings text: the stream inflates to
// exactly the length its header declares. A write cut short is not whole.
bool IsWholeSettingsBlock(const Bytes& bytes);

// Where a settings file that cannot be read is set aside: "korv.ini.bad".
std::filesystem::path SetAsideSettingsPath(const std::filesystem::path& path);

// A settings file that exists but cannot be read (too large, no access) or
// does not unpack would also refuse every later save, the unfinished run's
// path among them: it is moved to SetAsideSettingsPath, over an older one,
// so that a valid file can take its place. An empty file holds nothing to
// keep and stays. True when the file was moved.
bool SetAsideUnreadableSettings(const std::filesystem::path& path,
                                SettingsFiles& files = PortableSettingsFiles());

// Fills the records from the file. A missing key leaves a CaptureConfig field
// as it is, gives F9/F10 without modifiers for the hotkeys and false for the
// prompt flag. Does not write the file.
void LoadSettings(const std::filesystem::path& path, CaptureConfig& config,
                  HotkeySettings& hotkeys, bool& skipFinishedPrompt,
                  SettingsFiles& files = PortableSettingsFiles());

// Writes the twelve keys of the records (all but "取消提示"), creating the
// file when it is missing, and "突出指针" and "显示点击" when they are on or
// already in the file (absent, they read off). False, file unchanged, when it could not be
// replaced or when it exists but cannot be read.
bool SaveSettings(const std::filesystem::path& path, const CaptureConfig& config,
                  const HotkeySettings& hotkeys, SettingsFiles& files = PortableSettingsFiles());

// Stores "取消提示" = "真", creating the file when it is missing; the flag in
// memory is not changed.
bool StoreSkipFinishedPrompt(const std::filesystem::path& path,
                             SettingsFiles& files = PortableSettingsFiles());

// Stores "取消提示" as the settings window's "录制完毕后显示提示" box has it:
// "假" when the prompt is shown again, "真" when not.
bool StoreFinishedPromptShown(const std::filesystem::path& path, bool shown,
                              SettingsFiles& files = PortableSettingsFiles());

// The start-up step for a missing settings file: F9 and F10, the Normal
// preset, then applyCaptureConfig (which ends in SaveSettings and so creates
// the file). Modifier masks are left as they are.
void ApplyFirstRunDefaults(CaptureConfig& config, HotkeySettings& hotkeys,
                           const std::function<void()>& applyCaptureConfig);

}  // namespace korv
