#pragma once
// Test data: settings files as an editor, a cut download or a disk error
// leaves them, each with the records a checked load must give. Most are a
// valid file away from the Normal preset with one key made bad, so that the
// one replaced value shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "format/Separators.h"
#include "settings/Presets.h"
#include "settings/SettingsStore.h"

namespace korv::test {

// The three results of a load in one value, so that a test can compare them in a single call.
struct SettingsRecords {
  CaptureConfig config;
  HotkeySettings hotkeys;
  bool skipFinishedPrompt = false;
};

// Compares field by field, so a setting added to the records goes unnoticed here until it is added
// to this list.
inline bool SameRecords(const SettingsRecords& a, const SettingsRecords& b) {
  const CaptureConfig &x = a.config, &y = b.config;
  return x.bitDepth == y.bitDepth && x.rowStep == y.rowStep && x.captureLayered == y.captureLayered &&
         x.quality == y.quality && x.imageFormat == y.imageFormat && x.accelerate == y.accelerate &&
         x.playerTitle == y.playerTitle && x.intervalMs == y.intervalMs &&
         a.hotkeys.startPause.key == b.hotkeys.startPause.key &&
         a.hotkeys.startPause.modifiers == b.hotkeys.startPause.modifiers &&
         a.hotkeys.stop.key == b.hotkeys.stop.key && a.hotkeys.stop.modifiers == b.hotkeys.stop.modifiers &&
         a.skipFinishedPrompt == b.skipFinishedPrompt;
}

// The Normal preset, F9 and F10, no skip flag: what a file without any
// usable key loads as.
inline SettingsRecords NormalRecords() {
  SettingsRecords r;
  AssignPreset(Preset::Normal, r.config);
  r.hotkeys = {{120, 0}, {121, 0}};
  return r;
}

// The valid file the one-key cases start from, and its records.
inline std::vector<std::pair<SettingsKey, std::string>> BaseSettingsKeys() {
  // The text is UTF-8 here; PackedSettings converts it to GBK. In BaseRecords "假" stands as 0 and
  // "真" as true.
  return {{SettingsKey::BitDepth, "32"},       {SettingsKey::RowStep, "5"},
          {SettingsKey::Quality, "77"},        {SettingsKey::ImageFormat, "1"},
          {SettingsKey::Accelerate, "假"},     {SettingsKey::PlayerTitle, "演示"},
          {SettingsKey::IntervalMs, "250"},    {SettingsKey::CaptureLayered, "假"},
          {SettingsKey::StartPauseKey, "65"},  {SettingsKey::StartPauseMods, "1"},
          {SettingsKey::StopKey, "66"},        {SettingsKey::StopMods, "6"},
          {SettingsKey::SkipPrompt, "真"}};
}
inline SettingsRecords BaseRecords() {
  SettingsRecords r;
  // Filled by position: depth 32, row step 5, layered 0, quality 77, format 1, accelerate 0,
  // title, interval 250. Reordering CaptureConfig would silently mix these up.
  r.config = {32, 5, 0, 77, 1, 0, Utf8ToGbk("演示"), 250};
  r.hotkeys = {{65, 1}, {66, 6}};
  r.skipFinishedPrompt = true;
  return r;
}

// A key of the base file set to a GBK value, or left out without one.
using KeyEdit = std::pair<SettingsKey, std::optional<std::string>>;

// Writes the keys in base order, one "key=value" line each. An edit for a key that the base lacks
// has no effect, and of two edits for one key the later wins.
inline Bytes PackedSettings(const std::vector<KeyEdit>& edits) {
  std::string text = Utf8ToGbk("[配置]") + "\r\n";
  for (const auto& [k, utf8] : BaseSettingsKeys()) {
    std::optional<std::string> value = Utf8ToGbk(utf8);
    for (const auto& [key, edited] : edits) {
      // Edited values are taken as they are, without conversion, so callers can pass bytes that
      // are no valid text.
      if (key == k) value = edited;
    }
    // An empty string still writes "key=", while nullopt leaves the line out; the cases below test
    // both.
    if (value) text += SettingsKeyName(k) + "=" + *value + "\r\n";
  }
  return Compress(ToBytes(text));
}

struct HostileSettingsFile {
  std::string name;
  Bytes bytes;
  SettingsRecords expected;
};

inline std::vector<HostileSettingsFile> HostileSettingsFiles() {
  std::vector<HostileSettingsFile> files;
  auto whole = [&](std::string name, Bytes bytes) {
    files.push_back({std::move(name), std::move(bytes), NormalRecords()});
  };
  auto edited = [&](std::string name, const std::vector<KeyEdit>& edits,
                    const std::function<void(SettingsRecords&)>& change) {
    SettingsRecords r = BaseRecords();
    change(r);
    files.push_back({std::move(name), PackedSettings(edits), r});
  };
  auto oneKey = [&](std::string name, SettingsKey key, std::optional<std::string> gbk,
                    const std::function<void(SettingsRecords&)>& change) {
    edited(std::move(name), {{key, std::move(gbk)}}, change);
  };

  std::mt19937 random(20240611);
  Bytes noise(700);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  whole("random bytes", noise);
  whole("empty", {});
  const Bytes packedBase = PackedSettings({});
  whole("plain text", Decompress(packedBase));
  whole("magic only", Bytes(packedBase.begin(), packedBase.begin() + 4));
  whole("cut after the header", Bytes(packedBase.begin(), packedBase.begin() + 12));
  whole("packed, empty", Compress(Bytes()));
  whole("packed, not INI", Compress(noise));
  whole("packed, other section",
        Compress(ToBytes("[x]\r\n" + SettingsKeyName(SettingsKey::RowStep) + "=5\r\n")));

  const CaptureConfig normal = NormalRecords().config;
  auto interval = [&](SettingsRecords& r) { r.config.intervalMs = normal.intervalMs; };
  for (const char* v : {"0", "-1", "2147483647", "29", "801", "", "ms", "99999999999"})
    oneKey(std::string("interval ") + v, SettingsKey::IntervalMs, v, interval);
  oneKey("interval missing", SettingsKey::IntervalMs, std::nullopt, interval);
  auto rowStep = [&](SettingsRecords& r) { r.config.rowStep = normal.rowStep; };
  for (const char* v : {"0", "99", "31", "-5"}) oneKey(std::string("row step ") + v, SettingsKey::RowStep, v, rowStep);
  oneKey("row step missing", SettingsKey::RowStep, std::nullopt, rowStep);
  for (const char* v : {"0", "4", "7", "png"})
    oneKey(std::string("format ") + v, SettingsKey::ImageFormat, v,
           [&](SettingsRecords& r) { r.config.imageFormat = normal.imageFormat; });
  for (const char* v : {"0", "3", "64", "-8"})
    oneKey(std::string("depth ") + v, SettingsKey::BitDepth, v,
           [&](SettingsRecords& r) { r.config.bitDepth = normal.bitDepth; });
  for (const char* v : {"101", "-1", "x"})
    oneKey(std::string("quality ") + v, SettingsKey::Quality, v,
           [&](SettingsRecords& r) { r.config.quality = normal.quality; });
  // Only "真" is true; the file is written back with "假".
  oneKey("accelerate 1", SettingsKey::Accelerate, "1", [&](SettingsRecords& r) { r.config.accelerate = 0; });
  oneKey("layered missing", SettingsKey::CaptureLayered, std::nullopt,
         [&](SettingsRecords& r) { r.config.captureLayered = 1; });
  auto title = [&](SettingsRecords& r) { r.config.playerTitle = normal.playerTitle; };
  oneKey("title missing", SettingsKey::PlayerTitle, std::nullopt, title);
  for (std::string_view sep : {ContainerSeparator(), FieldSeparator(), FrameSeparator()})
    oneKey("title with a separator", SettingsKey::PlayerTitle, std::string(sep) + "x", title);
  // No number reads as key 0, which never fires; written back as "0".
  oneKey("start key F9", SettingsKey::StartPauseKey, "F9", [](SettingsRecords& r) { r.hotkeys.startPause.key = 0; });
  oneKey("stop key missing", SettingsKey::StopKey, std::nullopt, [](SettingsRecords& r) { r.hotkeys.stop.key = 121; });
  // Stop on the start/pause key: both go back to F9 and F10.
  edited("both hotkeys Ctrl+A", {{SettingsKey::StopKey, "65"}, {SettingsKey::StopMods, "1"}},
         [](SettingsRecords& r) { r.hotkeys = {{120, 0}, {121, 0}}; });
  return files;
}

}  // namespace korv::test
