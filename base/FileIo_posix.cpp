#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/FileIo.h"

namespace korv {
namespace {

// Until `n` bytes or the end of the file: from `offset` when there is one,
// otherwise from the file's position.
bool ReadAll(int fd, void* out, std::size_t n, std::size_t& got, const std::uint64_t* offset) {
  got = 0;
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  auto* p = static_cast<std::uint8_t*>(out);
  while (got < n) {
    const ssize_t r = offset ? pread(fd, p + got, n - got, static_cast<off_t>(*offset + got))
                             : read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

bool File::Open(const std::filesystem::path::value_type* path, Mode mode) {
  Close();
  const int flags = mode == Mode::Read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  handle_ = open(path, flags | O_CLOEXEC, 0666);
  return handle_ >= 0;
}

bool File::Read(void* out, std::size_t n, std::size_t& got) {
  return ReadAll(static_cast<int>(handle_), out, n, got, nullptr);
}

bool File::ReadAt(std::uint64_t offset, void* out, std::size_t n, std::size_t& got) const {
  return ReadAll(static_cast<int>(handle_), out, n, got, &offset);
}

bool File::Write(const void* data, std::size_t n) {
  if (handle_ < 0) {
    errno = EBADF;
    return false;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < n;) {
    const ssize_t put = write(static_cast<int>(handle_), p + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool File::Sync() { return handle_ >= 0 && fsync(static_cast<int>(handle_)) == 0; }

std::optional<std::uint64_t> File::Size() const {
  struct stat st {};
  if (handle_ < 0 || fstat(static_cast<int>(handle_), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool File::Close() {
  if (handle_ < 0) return true;
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  return close(fd) == 0;
}

bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::filesystem::path& path) { return unlink(path.c_str()) == 0; }

}  // namespace korv
