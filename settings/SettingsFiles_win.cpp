#include "settings/SettingsFiles_win.h"

#include <windows.h>

#include "framework/Scoped_win.h"

namespace korv {

namespace fs = std::filesystem;

namespace {

class Win32Files final : public SettingsFiles {
 public:
  bool Exists(const fs::path& path) override {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::optional<Bytes> Read(const fs::path& path) override {
    ScopedHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return std::nullopt;
    std::optional<Bytes> result;
    LARGE_INTEGER size{};
    // A settings file is a few hundred bytes; anything huge is not ours.
    if (GetFileSizeEx(h, &size) && size.QuadPart < (64 << 20)) {
      Bytes bytes(static_cast<std::size_t>(size.QuadPart));
      DWORD got = 0;
      if (bytes.empty() ||
          (ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
           got == bytes.size())) {
        result = std::move(bytes);
      }
    }
    return result;
  }

  bool Write(const fs::path& path, const Bytes& bytes) override {
    ScopedHandle h(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return false;
    DWORD put = 0;
    bool ok = bytes.empty() ||
              (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
               put == bytes.size());
    ok = ok && FlushFileBuffers(h);
    // Closed here, not by the owner: a failed close is a failed write.
    return CloseHandle(h.release()) && ok;
  }

  bool Replace(const fs::path& from, const fs::path& to) override {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  void Remove(const fs::path& path) override { DeleteFileW(path.c_str()); }
};

}  // namespace

SettingsFiles& Win32SettingsFiles() {
  static Win32Files files;
  return files;
}

bool PausingSettingsFiles::Exists(const fs::path& path) { return Win32SettingsFiles().Exists(path); }

std::optional<Bytes> PausingSettingsFiles::Read(const fs::path& path) { return Win32SettingsFiles().Read(path); }

bool PausingSettingsFiles::Write(const fs::path& path, const Bytes& bytes) {
  const bool ok = Win32SettingsFiles().Write(path, bytes);
  if (pauseMs_) Sleep(pauseMs_);
  return ok;
}

bool PausingSettingsFiles::Replace(const fs::path& from, const fs::path& to) {
  return Win32SettingsFiles().Replace(from, to);
}

void PausingSettingsFiles::Remove(const fs::path& path) { Win32SettingsFiles().Remove(path); }

}  // namespace korv
