#pragma once
// The run store in the recorder's settings file, through the settings store:
// the unfinished run is the key "未完成录像" of the section "配置".
#include <filesystem>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "settings/RunStore.h"
#include "settings/SettingsStore.h"

namespace korv {

// The key's value for `path`: its GBK bytes when they give the path back,
// otherwise "*" and the UTF-16 code units in hex ('*' is in no path).
Text UnfinishedKeyValue(const std::wstring& path);
std::wstring PathFromUnfinishedKeyValue(std::string_view value);

class SettingsRunStore final : public RunStore {
 public:
  SettingsRunStore(std::filesystem::path settingsFile, SettingsFiles& files);

  bool RememberUnfinishedRun(const std::wstring& path) override;
  std::wstring UnfinishedRunPath() override;
  bool StoreSkipFinishedPrompt() override;
  void RemoveLeftoverTemporary() override;

 private:
  std::filesystem::path settingsFile_;
  SettingsFiles& files_;
};

}  // namespace korv
