/*
 * Reads and writes whole files with POSIX calls and turns errno into the reason text. Fd closes
 * the descriptor on every return path, and Failed has to run before another call can change errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/korvtool/FileAccess.h"

namespace korv::tool {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool Failed(std::string& reason) {
  reason = SystemErrorText(static_cast<unsigned long>(errno));
  return false;
}

}  // namespace

bool ReadFileReporting(const std::filesystem::path& path, Bytes& out, std::string& reason) {
  out.clear();
  Fd f;
  f.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (f.fd < 0 || fstat(f.fd, &st) != 0) return Failed(reason);
  // Opening a directory works here; reading it is what fails.
  if (S_ISDIR(st.st_mode)) {
    reason = "is a directory";
    return false;
  }
  // Only a hint: the loop reads until end of file, so a file that grows, or one that reports size
  // 0, is still read through.
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(f.fd, chunk, sizeof chunk);
    // A signal interrupted the call before it read anything, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      out.clear();
      return Failed(reason);
    }
    if (got == 0) return true;
    out.insert(out.end(), chunk, chunk + got);
  }
}

bool WriteFileReporting(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                        std::string& reason) {
  Fd f;
  f.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (f.fd < 0) return Failed(reason);
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = write(f.fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Failed(reason);
    // write may take less than asked. If 4 of 10 bytes went out, the next call sends 6 from data +
    // 4.
    done += static_cast<std::size_t>(put);
  }
  const int fd = f.fd;
  // close can report a delayed write error that the destructor would drop, so it is called by
  // hand. Clearing f.fd first prevents a second close.
  f.fd = -1;
  if (close(fd) != 0) return Failed(reason);
  return true;
}

// Successful calls need not reset errno, so an old value would otherwise look like a new error.
void ClearSystemError() { errno = 0; }

std::string LastSystemError() { return errno ? SystemErrorText(static_cast<unsigned long>(errno)) : std::string(); }

std::string SystemErrorText(unsigned long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace korv::tool
