#pragma once
#include <cstdint>

#include "settings/SettingsStore.h"

namespace korv {

// PortableSettingsFiles (whose base file unit replaces with MoveFileExW and
// write-through on Windows) with a pause after each write, between a save's
// write and its replace, so that a test can end the process there; 0: none.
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
