#include "settings/SettingsFiles_win.h"

#include <windows.h>

namespace korv {

namespace fs = std::filesystem;

SettingsFiles& Win32SettingsFiles() { return PortableSettingsFiles(); }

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
