#include "settings/SettingsStore.h"

#include <array>
#include <limits>
#include <utility>
#include <system_error>

#include "base/FileIo.h"
#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "settings/Presets.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

class StdFiles final : public SettingsFiles {
 public:
  bool Exists(const fs::path& path) override {
    std::error_code ec;
    return fs::exists(path, ec) && !fs::is_directory(path, ec);
  }
  std::optional<Bytes> Read(const fs::path& path) override {
    // A settings file is a few hundred bytes; anything huge is not ours.
    Bytes bytes;
    if (!ReadWholeFile(path, bytes, 64 << 20)) return std::nullopt;
    return bytes;
  }
  bool Write(const fs::path& path, const Bytes& bytes) override { return WriteWholeFile(path, bytes); }
  bool Replace(const fs::path& from, const fs::path& to) override { return MoveFileOver(from, to); }
  void Remove(const fs::path& path) override { RemoveFile(path); }
};

const std::array<Text, kSettingsKeyCount>& KeyNames() {
  static const std::array<Text, kSettingsKeyCount> names = {
      Utf8ToGbk("位深"),     Utf8ToGbk("帧数"),     Utf8ToGbk("图像质量"),
      Utf8ToGbk("图片格式"), Utf8ToGbk("加速模式"), Utf8ToGbk("窗口标题"),
      Utf8ToGbk("录制间隔"), Utf8ToGbk("录制透明体"), Utf8ToGbk("播放键"),
      Utf8ToGbk("播放功能键"), Utf8ToGbk("停止键"),  Utf8ToGbk("停止功能键"),
      Utf8ToGbk("取消提示"), Utf8ToGbk("突出指针"), Utf8ToGbk("显示点击"),
  };
  return names;
}

const Text& TrueText() {
  static const Text t = Utf8ToGbk("真");
  return t;
}
const Text& FalseText() {
  static const Text f = Utf8ToGbk("假");
  return f;
}

// The text an edit starts from. A file that exists but cannot be read (locked,
// no access) is left alone: rewriting it from nothing would lose its keys.
std::optional<IniText> ReadForEdit(const fs::path& path, SettingsFiles& files) {
  // No file is a valid start, an empty text, whereas nullopt tells the caller to give up without
  // writing.
  if (!files.Exists(path)) return IniText();
  std::optional<Bytes> packed = files.Read(path);
  if (!packed) return std::nullopt;
  Bytes text = Decompress(*packed);
  return IniText(AsView(text));
}

}  // namespace

SettingsFiles& PortableSettingsFiles() {
  static StdFiles files;
  return files;
}

const Text& SettingsSection() {
  static const Text section = Utf8ToGbk("配置");
  return section;
}

const Text& SettingsKeyName(SettingsKey key) { return KeyNames()[static_cast<int>(key)]; }

// Reads blanks, one optional sign and then digits up to the first other character: " -12x" gives
// -12, and text without a number gives 0. Numbers that are too large stop at the 32-bit limits.
std::int32_t ParseSettingsInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t v = 0;
  // One more than the largest positive value, so that -2147483648 can be read exactly; the
  // positive case is cut back below.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > kLimit) v = kLimit;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

Text FormatSettingsInt(std::int32_t value) { return std::to_string(value); }

// Only the exact word for true counts; any other text, including "1", reads as false.
bool ParseSettingsBool(std::string_view text) { return text == TrueText(); }

Text FormatSettingsBool(bool value) { return value ? TrueText() : FalseText(); }

fs::path SettingsTempPath(const fs::path& path) {
  fs::path tmp = path;
  // Appends to the full name, so korv.ini becomes korv.ini.tmp. Staying in the same folder keeps
  // the later rename on one volume.
  tmp += ".tmp";
  return tmp;
}

bool SettingsFileExists(const fs::path& path, SettingsFiles& files) { return files.Exists(path); }

bool IsWholeSettingsBlock(const Bytes& bytes) {
  if (bytes.size() < 8 || LoadU32(bytes.data(), bytes.size(), 0) != kCompressedBlockMagic) return false;
  const std::uint32_t declared = LoadU32(bytes.data(), bytes.size(), 4);
  if (declared == 0) return bytes.size() == 8;
  std::uint64_t inflated = 0;
  const bool ok = DecompressStream(bytes.data(), bytes.size(), [&](const std::uint8_t*, std::size_t n) {
    inflated += n;
    return true;
  });
  return ok && inflated == declared;
}

fs::path SetAsideSettingsPath(const fs::path& path) {
  fs::path bad = path;
  bad += ".bad";
  return bad;
}

bool SetAsideUnreadableSettings(const fs::path& path, SettingsFiles& files) {
  if (!files.Exists(path)) return false;
  if (std::optional<Bytes> packed = files.Read(path)) {
    if (packed->empty()) return false;
    const bool emptyText = packed->size() == 8 && LoadU32(packed->data(), packed->size(), 0) == kCompressedBlockMagic &&
                           LoadU32(packed->data(), packed->size(), 4) == 0;
    if (emptyText || DecompressStream(packed->data(), packed->size(), [](const std::uint8_t*, std::size_t) {
          return true;
        }))
      return false;
  }
  return files.Replace(path, SetAsideSettingsPath(path));
}

IniText ReadSettingsText(const fs::path& path, SettingsFiles& files) {
  std::optional<Bytes> packed = files.Read(path);
  if (!packed) return IniText();
  // Plain text (a file edited by hand) is not a block and unpacks to nothing.
  Bytes text = Decompress(*packed);
  return IniText(AsView(text));
}

bool WriteSettingsText(const fs::path& path, const IniText& text, SettingsFiles& files) {
  Bytes block = Compress(ToBytes(text.Str()));
  if (block.size() < 8) return false;  // compressor failure: keep the old file
  fs::path tmp = SettingsTempPath(path);
  // Replace is not tried when Write fails, so an incomplete temporary file cannot reach the real
  // path. Either failure removes the temporary file.
  if (!files.Write(tmp, block) || !files.Replace(tmp, path)) {
    files.Remove(tmp);
    return false;
  }
  return true;
}

void LoadSettings(const fs::path& path, CaptureConfig& config, HotkeySettings& hotkeys,
                  bool& skipFinishedPrompt, SettingsFiles& files) {
  IniText ini = files.Exists(path) ? ReadSettingsText(path, files) : IniText();
  const Text& section = SettingsSection();
  auto get = [&](SettingsKey key, const Text& fallback) {
    return ini.GetString(section, SettingsKeyName(key), fallback);
  };
  auto getInt = [&](SettingsKey key, std::int32_t fallback) {
    return ParseSettingsInt(get(key, FormatSettingsInt(fallback)));
  };
  auto getBool = [&](SettingsKey key, bool fallback) {
    return ParseSettingsBool(get(key, FormatSettingsBool(fallback))) ? 1 : 0;
  };
  config.bitDepth = getInt(SettingsKey::BitDepth, config.bitDepth);
  config.rowStep = getInt(SettingsKey::RowStep, config.rowStep);
  config.quality = getInt(SettingsKey::Quality, config.quality);
  config.imageFormat = getInt(SettingsKey::ImageFormat, config.imageFormat);
  config.accelerate = getBool(SettingsKey::Accelerate, config.accelerate != 0);
  config.playerTitle = get(SettingsKey::PlayerTitle, config.playerTitle);
  config.intervalMs = getInt(SettingsKey::IntervalMs, config.intervalMs);
  config.captureLayered = getBool(SettingsKey::CaptureLayered, config.captureLayered != 0);
  hotkeys.startPause.key = getInt(SettingsKey::StartPauseKey, 120);
  hotkeys.startPause.modifiers = getInt(SettingsKey::StartPauseMods, 0);
  hotkeys.stop.key = getInt(SettingsKey::StopKey, 121);
  hotkeys.stop.modifiers = getInt(SettingsKey::StopMods, 0);
  skipFinishedPrompt = getBool(SettingsKey::SkipPrompt, false) != 0;
  config.highlightPointer = getBool(SettingsKey::HighlightPointer, config.highlightPointer != 0);
  config.showClicks = getBool(SettingsKey::ShowClicks, config.showClicks != 0);
}

bool SaveSettings(const fs::path& path, const CaptureConfig& config, const HotkeySettings& hotkeys,
                  SettingsFiles& files) {
  std::optional<IniText> existing = ReadForEdit(path, files);
  if (!existing) return false;
  IniText& ini = *existing;
  const Text& section = SettingsSection();
  auto setInt = [&](SettingsKey key, std::int32_t v) {
    ini.SetString(section, SettingsKeyName(key), FormatSettingsInt(v));
  };
  auto setBool = [&](SettingsKey key, std::int32_t v) {
    ini.SetString(section, SettingsKeyName(key), FormatSettingsBool(v != 0));
  };
  setInt(SettingsKey::BitDepth, config.bitDepth);
  setInt(SettingsKey::RowStep, config.rowStep);
  setInt(SettingsKey::Quality, config.quality);
  setInt(SettingsKey::ImageFormat, config.imageFormat);
  setBool(SettingsKey::Accelerate, config.accelerate);
  ini.SetString(section, SettingsKeyName(SettingsKey::PlayerTitle), config.playerTitle);
  setInt(SettingsKey::IntervalMs, config.intervalMs);
  setBool(SettingsKey::CaptureLayered, config.captureLayered);
  setInt(SettingsKey::StartPauseKey, hotkeys.startPause.key);
  setInt(SettingsKey::StartPauseMods, hotkeys.startPause.modifiers);
  setInt(SettingsKey::StopKey, hotkeys.stop.key);
  setInt(SettingsKey::StopMods, hotkeys.stop.modifiers);
  // Files from before the highlights stay as they were while they are off.
  for (const auto [key, on] : {std::pair{SettingsKey::HighlightPointer, config.highlightPointer},
                               std::pair{SettingsKey::ShowClicks, config.showClicks}}) {
    if (on || ini.Find(section, SettingsKeyName(key))) setBool(key, on);
  }
  return WriteSettingsText(path, ini, files);
}

// Changes this one key and can only turn it on; LoadSettings reads it back and takes a missing key
// as false.
bool StoreSkipFinishedPrompt(const fs::path& path, SettingsFiles& files) {
  std::optional<IniText> existing = ReadForEdit(path, files);
  if (!existing) return false;
  IniText& ini = *existing;
  ini.SetString(SettingsSection(), SettingsKeyName(SettingsKey::SkipPrompt), TrueText());
  return WriteSettingsText(path, ini, files);
}

bool StoreFinishedPromptShown(const fs::path& path, bool shown, SettingsFiles& files) {
  std::optional<IniText> existing = ReadForEdit(path, files);
  if (!existing) return false;
  IniText& ini = *existing;
  ini.SetString(SettingsSection(), SettingsKeyName(SettingsKey::SkipPrompt), shown ? FalseText() : TrueText());
  return WriteSettingsText(path, ini, files);
}

// Sets the two keys but leaves the modifiers as the caller passed them. Nothing is saved here, so
// keeping these defaults takes a separate SaveSettings call.
void ApplyFirstRunDefaults(CaptureConfig& config, HotkeySettings& hotkeys,
                           const std::function<void()>& applyCaptureConfig) {
  hotkeys.startPause.key = 120;  // F9
  hotkeys.stop.key = 121;        // F10
  ApplyPreset(Preset::Normal, config, applyCaptureConfig);
}

}  // namespace korv
