/*
 * Reads byte ranges from the running program's own executable file. Open must succeed first, as it
 * sets the handle and the size that Read clips to.
 */
#include "player/OwnFile_win.h"

#include <algorithm>
#include <iterator>

namespace korv {

bool OwnFile::Open() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  // A path that does not fit is cut and n equals the buffer size, so that counts as failure too.
  if (n == 0 || n >= std::size(path)) return false;
  file_.reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file_ || !GetFileSizeEx(file_.get(), &size)) return false;
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

std::size_t OwnFile::Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
  // Also keeps size_ - offset below from wrapping.
  if (offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  std::size_t done = 0;
  while (done < n) {
    // Each call carries its own 64-bit position, split into two halves, so reads don't depend on
    // the file pointer.
    OVERLAPPED at{};
    const std::uint64_t pos = offset + done;
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 24));
    // An error or early end gives a short count, which callers must compare with n.
    if (!ReadFile(file_.get(), out + done, want, &got, &at) || got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace korv
