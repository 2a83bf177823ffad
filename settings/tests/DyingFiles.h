#pragma once
// Test seam: file access that "dies" at a chosen operation, as if the process
// were killed there. A dying write leaves a prefix of its bytes on disk.
#include <cstddef>

#include "settings/SettingsStore.h"

namespace korv {

class DyingFiles final : public SettingsFiles {
 public:
  DyingFiles(SettingsFiles& real, int dieAtOperation, std::size_t bytesBeforeDeath)
      : real_(real), dieAt_(dieAtOperation), keep_(bytesBeforeDeath) {}

  bool Dead() const { return dead_; }
  int Operations() const { return count_; }

  bool Exists(const std::filesystem::path& p) override {
    return Step() && real_.Exists(p);
  }
  std::optional<Bytes> Read(const std::filesystem::path& p) override {
    if (!Step()) return std::nullopt;
    return real_.Read(p);
  }
  bool Write(const std::filesystem::path& p, const Bytes& b) override {
    if (dead_) return false;
    if (++count_ == dieAt_) {
      dead_ = true;
      real_.Write(p, Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(keep_ < b.size() ? keep_ : b.size())));
      return false;
    }
    return real_.Write(p, b);
  }
  bool Replace(const std::filesystem::path& f, const std::filesystem::path& t) override {
    return Step() && real_.Replace(f, t);
  }
  void Remove(const std::filesystem::path& p) override {
    if (Step()) real_.Remove(p);
  }

 private:
  bool Step() {
    if (dead_) return false;
    if (++count_ == dieAt_) dead_ = true;
    return !dead_;
  }

  SettingsFiles& real_;
  int dieAt_;
  std::size_t keep_;
  int count_ = 0;
  bool dead_ = false;
};

}  // namespace korv
