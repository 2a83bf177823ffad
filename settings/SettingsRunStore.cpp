#include "settings/SettingsRunStore.h"

#include <optional>
#include <utility>

#include "base/Gbk.h"
#include "base/WideString.h"

namespace korv {
namespace {

const Text& UnfinishedKeyName() {
  static const Text name = Utf8ToGbk("未完成录像");
  return name;
}

}  // namespace

Text UnfinishedKeyValue(const std::wstring& path) {
  Text gbk = Utf16ToGbk(ToU16(path));
  const std::u16string back = GbkToUtf16(gbk);
  if (ToWide(back) == path) return gbk;
  static const char kHex[] = "0123456789ABCDEF";
  Text hex = "*";
  for (wchar_t c : path)
    for (int shift = 12; shift >= 0; shift -= 4) hex += kHex[(static_cast<unsigned>(c) >> shift) & 15];
  return hex;
}

std::wstring PathFromUnfinishedKeyValue(std::string_view value) {
  if (value.empty() || value[0] != '*') {
    return ToWide(GbkToUtf16(value));
  }
  std::wstring path;
  for (std::size_t i = 1; i + 4 <= value.size(); i += 4) {
    unsigned c = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
      const char h = value[k];
      const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (digit < 0) return {};
      c = c << 4 | static_cast<unsigned>(digit);
    }
    path += static_cast<wchar_t>(c);
  }
  return path;
}

SettingsRunStore::SettingsRunStore(std::filesystem::path settingsFile, SettingsFiles& files)
    : settingsFile_(std::move(settingsFile)), files_(files) {}

bool SettingsRunStore::RememberUnfinishedRun(const std::wstring& path) {
  // Rewriting an unreadable file from nothing would lose its keys.
  if (files_.Exists(settingsFile_) && !files_.Read(settingsFile_)) return false;
  IniText ini = ReadSettingsText(settingsFile_, files_);
  const Text value = path.empty() ? Text() : UnfinishedKeyValue(path);
  if (ini.GetString(SettingsSection(), UnfinishedKeyName(), "") == value) return true;
  ini.SetString(SettingsSection(), UnfinishedKeyName(), value);
  return WriteSettingsText(settingsFile_, ini, files_);
}

std::wstring SettingsRunStore::UnfinishedRunPath() {
  const IniText ini = ReadSettingsText(settingsFile_, files_);
  return PathFromUnfinishedKeyValue(ini.GetString(SettingsSection(), UnfinishedKeyName(), ""));
}

bool SettingsRunStore::StoreSkipFinishedPrompt() { return korv::StoreSkipFinishedPrompt(settingsFile_, files_); }

void SettingsRunStore::RemoveLeftoverTemporary() {
  const std::filesystem::path tmp = SettingsTempPath(settingsFile_);
  if (!files_.Exists(tmp)) return;
  // A save killed while its whole text waited to reach the disk (the flush
  // before the replace can take seconds) still counts: a run forgotten or
  // remembered just before the kill stays so.
  const std::optional<Bytes> left = files_.Read(tmp);
  if (left && IsWholeSettingsBlock(*left) && files_.Replace(tmp, settingsFile_)) return;
  files_.Remove(tmp);
}

}  // namespace korv
