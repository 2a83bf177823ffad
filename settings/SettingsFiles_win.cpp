#include "settings/SettingsFiles_win.h"

#include <windows.h>

namespace korv {

namespace fs = std::filesystem;

bool PausingSettingsFiles::Exists(const fs::path& path) { return PortableSettingsFiles().Exists(path); }

std::optional<Bytes> PausingSettingsFiles::Read(const fs::path& path) { return PortableSettingsFiles().Read(path); }

bool PausingSettingsFiles::Write(const fs::path& path, const Bytes& bytes) {
  const bool ok = PortableSettingsFiles().Write(path, bytes);
  if (pauseMs_) Sleep(pauseMs_);
  return ok;
}

bool PausingSettingsFiles::Replace(const fs::path& from, const fs::path& to) {
  return PortableSettingsFiles().Replace(from, to);
}

void PausingSettingsFiles::Remove(const fs::path& path) { PortableSettingsFiles().Remove(path); }

}  // namespace korv
