#include "recording/RecordingRun_win.h"

namespace korv {

bool RecordingRun::Open(const std::wstring& path) {
  if (recordingState_ != RecordingState::Idle) return false;
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  outputFile_ = std::move(file);
  outputPath_ = path;
  writeFailureShown = false;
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

}  // namespace korv
