#pragma once
// A recording file read in place through positional reads, for playback in
// a process that cannot map the whole file.
#include <filesystem>

#include "base/FileIo.h"
#include "format/ByteSource.h"

namespace korv {

class FileByteSource final : public ByteSource {
 public:
  // False when the file cannot be opened for reading.
  bool Open(const std::filesystem::path& path) { return Open(path.c_str()); }
  bool Open(const std::filesystem::path::value_type* path);
  std::uint64_t Size() const override { return size_; }
  // Each read names its offset: readers on several threads share no position.
  std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;

 private:
  File file_;
  std::uint64_t size_ = 0;
};

}  // namespace korv
