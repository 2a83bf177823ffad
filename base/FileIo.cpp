#include "base/FileIo.h"

#include <algorithm>
#include <utility>

namespace korv {

File::~File() { Close(); }

File::File(File&& o) noexcept : handle_(std::exchange(o.handle_, -1)) {}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    handle_ = std::exchange(o.handle_, -1);
  }
  return *this;
}

bool ReadWholeFile(const std::filesystem::path& path, Bytes& out, std::uint64_t limit) {
  out.clear();
  File f;
  if (!f.Open(path, File::Mode::Read)) return false;
  const std::optional<std::uint64_t> size = f.Size();
  if (!size || *size > std::min<std::uint64_t>(limit, out.max_size())) return false;
  out.resize(static_cast<std::size_t>(*size));
  std::size_t got = 0;
  if (!f.Read(out.data(), out.size(), got)) {
    out.clear();
    return false;
  }
  out.resize(got);  // it shrank while we read
  // What grew meanwhile is read too, up to the limit.
  std::uint8_t chunk[1 << 16];
  for (;;) {
    if (!f.Read(chunk, sizeof chunk, got)) {
      out.clear();
      return false;
    }
    if (got == 0) return true;
    if (out.size() + got > limit) {
      out.clear();
      return false;
    }
    out.insert(out.end(), chunk, chunk + got);
  }
}

bool WriteWholeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size, WriteSync sync) {
  File f;
  const bool ok = f.Open(path, File::Mode::Write) && f.Write(data, size) && (sync == WriteSync::Cache || f.Sync());
  return f.Close() && ok;
}

}  // namespace korv
