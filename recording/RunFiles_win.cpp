#include "recording/RunFiles_win.h"

#include <windows.h>

#include "base/FileIo.h"
#include "base/Gbk.h"
#include "base/WideString.h"
#include "framework/Scoped_win.h"
#include "recording/RecorderSeams_win.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

class SeamedSettingsFiles final : public SettingsFiles {
 public:
  bool Exists(const fs::path& path) override { return Win32SettingsFiles().Exists(path); }
  std::optional<Bytes> Read(const fs::path& path) override { return Win32SettingsFiles().Read(path); }
  bool Write(const fs::path& path, const Bytes& bytes) override {
    const bool ok = Win32SettingsFiles().Write(path, bytes);
    if (Seams().slowSettingsMs) Sleep(Seams().slowSettingsMs);
    return ok;
  }
  bool Replace(const fs::path& from, const fs::path& to) override { return Win32SettingsFiles().Replace(from, to); }
  void Remove(const fs::path& path) override { Win32SettingsFiles().Remove(path); }
};

}  // namespace

SettingsFiles& RecorderSettingsFiles() {
  static SeamedSettingsFiles files;
  return files;
}

const Text& UnfinishedKeyName() {
  static const Text name = Utf8ToGbk("未完成录像");
  return name;
}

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

bool RememberUnfinishedRun(const std::wstring& path) {
  SettingsFiles& files = RecorderSettingsFiles();
  const fs::path settings = SettingsFilePath();
  // Rewriting an unreadable file from nothing would lose its keys.
  if (files.Exists(settings) && !files.Read(settings)) return false;
  IniText ini = ReadSettingsText(settings, files);
  const Text value = path.empty() ? Text() : UnfinishedKeyValue(path);
  if (ini.GetString(SettingsSection(), UnfinishedKeyName(), "") == value) return true;
  ini.SetString(SettingsSection(), UnfinishedKeyName(), value);
  return WriteSettingsText(settings, ini, files);
}

std::wstring UnfinishedRunPath() {
  const IniText ini = ReadSettingsText(SettingsFilePath(), RecorderSettingsFiles());
  return PathFromUnfinishedKeyValue(ini.GetString(SettingsSection(), UnfinishedKeyName(), ""));
}

std::wstring CompanionOf(const std::wstring& output) { return output + L".korvrun"; }
std::wstring BuildTempOf(const std::wstring& output) { return output + L".korvtmp"; }

bool WriteRunCompanion(const std::wstring& output, const RunCompanion& companion) {
  const Bytes bytes = EncodeRunCompanion(companion);
  const std::wstring path = CompanionOf(output);
  const bool ok = !bytes.empty() && WriteWholeFile(path, bytes);
  if (!ok) RemoveFile(path);
  return ok;
}

std::optional<RunCompanion> ReadRunCompanion(const std::wstring& output) {
  std::optional<Bytes> bytes = Win32SettingsFiles().Read(CompanionOf(output));
  RunCompanion companion;
  if (!bytes || !DecodeRunCompanion(bytes->data(), bytes->size(), companion)) return std::nullopt;
  return companion;
}

std::optional<std::size_t> CutToWholeFrames(const std::wstring& output) {
  // No write sharing: a recorder that still writes this stream keeps it.
  ScopedHandle file(CreateFileW(output.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
    return std::nullopt;
  }
  WholeFrameScanner scanner;
  Bytes chunk(1 << 20);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    scanner.Feed(chunk.data(), got);
  }
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(scanner.result().end);
  if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) return std::nullopt;
  return scanner.result().frames;
}

}  // namespace korv
