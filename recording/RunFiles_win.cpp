#include "recording/RunFiles_win.h"

#include <windows.h>

#include <algorithm>

#include "base/FileIo.h"
#include "framework/Scoped_win.h"
#include "settings/SettingsFiles_win.h"

namespace korv {
namespace {

class HandleSink final : public RecordingSink {
 public:
  explicit HandleSink(HANDLE file) : file_(file) {}
  SinkStatus WriteAt(std::uint64_t at, const std::uint8_t* data, std::size_t size) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(at);
    if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return SinkStatus::Failed;
    while (size > 0) {
      const DWORD n = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD written = 0;
      const BOOL ok = WriteFile(file_, data, n, &written, nullptr);
      if (ok && written == n) {
        data += n;
        size -= n;
        continue;
      }
      // A short write reports no error of its own: the disk ran out of room.
      const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
      return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? SinkStatus::DiskFull : SinkStatus::Failed;
    }
    return SinkStatus::Ok;
  }
  bool Truncate(std::uint64_t size) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
  }
  bool Sync() override { return FlushFileBuffers(file_) != 0; }

 private:
  HANDLE file_;
};

// Reads of an open file at their offsets.
class HandleSource final : public ByteSource {
 public:
  explicit HandleSource(HANDLE file) : file_(file) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size)) size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    std::size_t done = 0;
    while (done < n) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset + done);
      at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
      if (!ReadFile(file_, out + done, want, &got, &at) || got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  HANDLE file_;
  std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<RecordingSink> MakeHandleSink(HANDLE file) { return std::make_unique<HandleSink>(file); }

bool IsLiveRecording(const std::wstring& output) {
  ScopedHandle file(CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && LooksLikeLiveRecording(HandleSource(file.get()));
}

bool FinishLiveFile(const std::wstring& output, const RunCompanion& companion, std::size_t* frames,
                    RecordingCheck* refusal) {
  // No write sharing: a recorder that still writes this file keeps it.
  ScopedHandle file(CreateFileW(output.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  HandleSink sink(file.get());
  return FinishLiveRecording(HandleSource(file.get()), sink, companion, frames, refusal);
}

std::wstring CompanionOf(const std::wstring& output) { return output + L".korvrun"; }
std::wstring BuildTempOf(const std::wstring& output) { return output + L".korvtmp"; }

bool WriteRunCompanion(const std::wstring& output, const RunCompanion& companion) {
  const Bytes bytes = EncodeRunCompanion(companion);
  const std::wstring path = CompanionOf(output);
  const bool ok = !bytes.empty() && WriteWholeFile(path, bytes);
  if (!ok) RemoveFile(path);
  return ok;
}

std::optional<RunCompanion> ReadRunCompanion(const std::wstring& output) {
  std::optional<Bytes> bytes = PortableSettingsFiles().Read(CompanionOf(output));
  RunCompanion companion;
  if (!bytes || !DecodeRunCompanion(bytes->data(), bytes->size(), companion)) return std::nullopt;
  return companion;
}

std::optional<std::size_t> CutToWholeFrames(const std::wstring& output) {
  // No write sharing: a recorder that still writes this stream keeps it.
  ScopedHandle file(CreateFileW(output.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
    return std::nullopt;
  }
  WholeFrameScanner scanner;
  Bytes chunk(1 << 20);
  for (bool first = true;; first = false) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    // A frame stream never starts so: this is the head of a recording
    // written as it went, cut before its first frame.
    if (first && got >= 2 && chunk[0] == 'M' && chunk[1] == 'Z') break;
    scanner.Feed(chunk.data(), got);
  }
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(scanner.result().end);
  if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) return std::nullopt;
  return scanner.result().frames;
}

}  // namespace korv
