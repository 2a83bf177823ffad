/*
 * Serves reads at any offset of an open file: Open fixes the size once, and Read cuts requests to
 * it.
 */
#include "format/FileByteSource.h"

#include <algorithm>

namespace korv {
namespace {

// Both branches take 64-bit offsets where off_t is that wide, which plain fseek with its long does
// not promise.
bool SeekTo(std::FILE* f, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

FileByteSource::~FileByteSource() {
  if (file_) std::fclose(file_);
}

bool FileByteSource::Open(const std::filesystem::path& path) {
  if (file_) std::fclose(file_);
  size_ = 0;
#ifdef _WIN32
  file_ = _wfopen(path.c_str(), L"rb");
#else
  file_ = std::fopen(path.c_str(), "rb");
#endif
  if (!file_) return false;
  // No buffer of its own: reads come in large pieces at scattered offsets.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  std::error_code ec;
  // A file without a known size is closed again, so an open file_ always has its size_.
  size_ = std::filesystem::file_size(path, ec);
  if (ec) {
    std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    return false;
  }
  return true;
}

std::size_t FileByteSource::Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  if (!file_ || offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  // Seek and read share one file position, so the lock must cover both.
  std::lock_guard<std::mutex> hold(lock_);
  if (!SeekTo(file_, offset)) return 0;
  return std::fread(out, 1, n, file_);
}

}  // namespace korv
