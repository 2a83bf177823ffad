#include <windows.h>

#include <algorithm>
#include <utility>

#include "base/FileIo.h"

namespace korv {
namespace {

// One call moves at most this much: a DWORD count, kept well below its limit.
constexpr std::size_t kIoChunk = 1u << 24;

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Until `n` bytes or the end of the file: from `offset` when there is one,
// otherwise from the file's position.
bool ReadAll(HANDLE h, bool open, void* out, std::size_t n, std::size_t& got, const std::uint64_t* offset) {
  got = 0;
  if (!open) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  auto* p = static_cast<std::uint8_t*>(out);
  while (got < n) {
    OVERLAPPED at{};
    if (offset) {
      const std::uint64_t pos = *offset + got;
      at.Offset = static_cast<DWORD>(pos);
      at.OffsetHigh = static_cast<DWORD>(pos >> 32);
    }
    DWORD r = 0;
    if (!ReadFile(h, p + got, static_cast<DWORD>(std::min(n - got, kIoChunk)), &r, offset ? &at : nullptr)) {
      // Past the end a positional read fails instead of reading nothing.
      return offset && GetLastError() == ERROR_HANDLE_EOF;
    }
    if (r == 0) break;
    got += r;
  }
  return true;
}

}  // namespace

bool File::Open(const std::filesystem::path::value_type* path, Mode mode) {
  Close();
  const HANDLE h =
      mode == Mode::Read
          ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
          : CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

bool File::Read(void* out, std::size_t n, std::size_t& got) {
  return ReadAll(AsHandle(handle_), IsOpen(), out, n, got, nullptr);
}

bool File::ReadAt(std::uint64_t offset, void* out, std::size_t n, std::size_t& got) const {
  return ReadAll(AsHandle(handle_), IsOpen(), out, n, got, &offset);
}

bool File::Write(const void* data, std::size_t n) {
  if (!IsOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < n;) {
    DWORD put = 0;
    if (!WriteFile(AsHandle(handle_), p + done, static_cast<DWORD>(std::min(n - done, kIoChunk)), &put, nullptr) ||
        put == 0)
      return false;
    done += put;
  }
  return true;
}

bool File::Sync() { return IsOpen() && FlushFileBuffers(AsHandle(handle_)); }

std::optional<std::uint64_t> File::Size() const {
  LARGE_INTEGER size{};
  if (!IsOpen() || !GetFileSizeEx(AsHandle(handle_), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool File::Close() {
  if (!IsOpen()) return true;
  return CloseHandle(AsHandle(std::exchange(handle_, -1))) != 0;
}

bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::filesystem::path& path) { return DeleteFileW(path.c_str()) != 0; }

}  // namespace korv
