#pragma once
// Fresh places in the system's temporary folder for the files a test writes.
// Names hold the process id: test programs run side by side, and under Wine
// a later run can get the same id, so what an earlier run left is cleared.
#include <filesystem>
#include <string>
#include <string_view>

namespace korv::test {

// An empty folder, removed with its contents when the object goes.
class TempFolder {
 public:
  explicit TempFolder(std::string_view name);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& leaf) const { return path_ / leaf; }

 private:
  std::filesystem::path path_;
};

// A path in the temporary folder where no file is, ending in `name`:
// korv-<process id>-<count>-<name>.
std::filesystem::path TempFilePath(std::wstring_view name);

}  // namespace korv::test
