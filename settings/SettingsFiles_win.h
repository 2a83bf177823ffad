#pragma once
#include <cstdint>

#include "settings/SettingsStore.h"

namespace korv {

// Win32 file access for the settings store: the temporary file is flushed to
// disk before MoveFileExW puts it in place with write-through.
SettingsFiles& Win32SettingsFiles();

// Win32SettingsFiles with a pause after each write, between a save's write
// and its replace, so that a test can end the process there; 0: none.
class PausingSettingsFiles final : public SettingsFiles {
 public:
  explicit PausingSettingsFiles(std::uint32_t pauseMs) : pauseMs_(pauseMs) {}
  bool Exists(const std::filesystem::path& path) override;
  std::optional<Bytes> Read(const std::filesystem::path& path) override;
  bool Write(const std::filesystem::path& path, const Bytes& bytes) override;
  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void Remove(const std::filesystem::path& path) override;

 private:
  std::uint32_t pauseMs_;
};

}  // namespace korv
