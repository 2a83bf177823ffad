#pragma once
// Files read and written whole, replaced in one step, and the open file the
// streaming readers and writers go through. A call that fails returns false
// and leaves the system's error (errno, GetLastError) as the failing call set
// it, for callers that say why (base/SystemError.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/Bytes.h"

namespace korv {

// An open file, closed by its destructor. On Windows, reading shares the file
// with writers and deleters, writing shares it with readers only.
class File {
 public:
  enum class Mode {
    Read,   // an existing file
    Write,  // created, or truncated when it exists
  };

  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Closes what is open first. A directory does not open for writing; for
  // reading it may open, and then its first read fails.
  bool Open(const std::filesystem::path& path, Mode mode) { return Open(path.c_str(), mode); }
  // The same for a path in the system's own form: a program that never makes
  // a std::filesystem::path links none of its code, which with the locale
  // code it brings is half a megabyte in the player's image.
  bool Open(const std::filesystem::path::value_type* path, Mode mode);
  bool IsOpen() const { return handle_ != -1; }

  // Reads until `n` bytes or the end of the file; `got` says how many came.
  // False on a read error.
  bool Read(void* out, std::size_t n, std::size_t& got);
  // The same at `offset`: reads that name their offsets may run on several
  // threads at once. They may move the position Read goes on from, so a file
  // is read one way or the other.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t n, std::size_t& got) const;
  // Writes all `n` bytes.
  bool Write(const void* data, std::size_t n);
  // Puts what was written on the disk (fsync, FlushFileBuffers).
  bool Sync();
  std::optional<std::uint64_t> Size() const;
  // False when the close fails: for a written file, that is a failed write.
  bool Close();

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE; -1 when closed
};

// The whole file, which must be at most `limit` bytes. False, with `out`
// empty, when it cannot be opened or read or is larger.
bool ReadWholeFile(const std::filesystem::path& path, Bytes& out, std::uint64_t limit = UINT64_MAX);

// How far a whole-file write goes before it reports success.
enum class WriteSync {
  Disk,   // onto the disk (fsync, FlushFileBuffers): what a crash must not lose
  Cache,  // into the system's cache: exported pictures, files of tests
};

// Creates or truncates the file, writes all the bytes and, for Disk, puts
// them on the disk. False when any step fails, the close included: a file
// that reports success is whole.
bool WriteWholeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                    WriteSync sync = WriteSync::Disk);
inline bool WriteWholeFile(const std::filesystem::path& path, const Bytes& bytes, WriteSync sync = WriteSync::Disk) {
  return WriteWholeFile(path, bytes.data(), bytes.size(), sync);
}

// Puts `from` in place of `to` in one step, replacing `to` when it exists:
// MoveFileExW with REPLACE_EXISTING and WRITE_THROUGH, rename natively.
bool MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes the file; false when it could not (a missing file included).
bool RemoveFile(const std::filesystem::path& path);

}  // namespace korv
