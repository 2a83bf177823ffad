#include "recording/RecordingRun_win.h"

namespace korv {

bool RecordingRun::Open(const std::wstring& path) {
  if (recordingState_ != RecordingState::Idle) return false;
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  outputFile_ = std::move(file);
  outputPath_ = path;
  streamBytes_ = 0;
  lastFlushMs_ = GetTickCount();
  recordingState_ = RecordingState::Recording;
  return true;
}

void RecordingRun::StartClock() {
  elapsedMs_ = 0;
  segmentStartMs_ = GetTickCount();
}

void RecordingRun::Pause() {
  if (recordingState_ != RecordingState::Recording) return;
  recordingState_ = RecordingState::Paused;
  elapsedMs_ += static_cast<std::int32_t>(GetTickCount() - segmentStartMs_);
}

void RecordingRun::Resume() {
  if (recordingState_ != RecordingState::Paused) return;
  recordingState_ = RecordingState::Recording;
  segmentStartMs_ = GetTickCount();
}

void RecordingRun::End() {
  outputFile_.reset();
  if (recordingState_ == RecordingState::Recording)
    elapsedMs_ += static_cast<std::int32_t>(GetTickCount() - segmentStartMs_);
  recordingState_ = RecordingState::Idle;
}

AppendResult RecordingRun::Append(const Bytes& entry) {
  if (!outputFile_) return AppendResult::Failed;
  DWORD written = 0;
  const BOOL ok = WriteFile(outputFile_.get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
  if (ok && written == entry.size()) {
    streamBytes_ += entry.size();
    return AppendResult::Written;
  }
  // A short write reports no error of its own: the disk ran out of room.
  const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<LONGLONG>(streamBytes_);
  if (!SetFilePointerEx(outputFile_.get(), back, nullptr, FILE_BEGIN) || !SetEndOfFile(outputFile_.get()))
    return AppendResult::Failed;
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? AppendResult::DiskFull : AppendResult::Failed;
}

void RecordingRun::FlushWhenDue(std::uint32_t periodMs) {
  const std::uint32_t now = GetTickCount();
  if (!outputFile_ || now - lastFlushMs_ < periodMs) return;
  lastFlushMs_ = now;
  FlushFileBuffers(outputFile_.get());
}

}  // namespace korv
