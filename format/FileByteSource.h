#pragma once
// A recording file read in place through positional reads, for playback in
// a process that cannot map the whole file.
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "format/ByteSource.h"

namespace korv {

class FileByteSource final : public ByteSource {
 public:
  FileByteSource() = default;
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  // False when the file cannot be opened for reading.
  bool Open(const std::filesystem::path& path);
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override;

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
  mutable std::mutex lock_;  // one position for all readers
};

}  // namespace korv
