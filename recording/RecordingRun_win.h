#pragma once
// One recording run: its state, its clock across pauses and the file it
// writes. The file is open exactly while a run exists: Open makes the run
// together with the file, End closes the file together with the run. The
// recording session holds the one run.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/Bytes.h"
#include "framework/Scoped_win.h"

namespace korv {

enum class RecordingState : std::int32_t { Idle = 0, Recording = 1, Paused = 2 };

// What one append came to. DiskFull and Failed leave the file as it was
// before the write: a short or failed write is cut back to the last whole
// entry, so the stream never holds a torn frame.
enum class AppendResult { Written, DiskFull, Failed };

class RecordingRun {
 public:
  RecordingState recordingState() const { return recordingState_; }
  // The recording file; null while no run exists.
  HANDLE outputFile() const { return outputFile_.get(); }
  // The path chosen when the current (or last) run started; other users of
  // the shared file dialog do not change it.
  const std::wstring& outputPath() const { return outputPath_; }
  // Uptime (ms) at the start or the last resume of the current run.
  std::uint32_t segmentStartMs() const { return segmentStartMs_; }
  // Recorded time of the current (or last) run, pauses left out.
  std::int32_t elapsedMs() const { return elapsedMs_; }

  // Creates or truncates `path` for writing (others may read and write it)
  // and makes a run, Recording. False, with nothing changed, when a run
  // exists already or the file cannot be opened.
  bool Open(const std::wstring& path);
  // Elapsed time 0, the first segment starting now.
  void StartClock();
  // Recording to Paused: the segment's time is added.
  void Pause();
  // Paused to Recording: a new segment starts now.
  void Resume();
  // Closes the file and ends the run; from Recording the last segment's time
  // is added, from Paused the pause has added it already.
  void End();

  // Appends one frame entry with a single write.
  AppendResult Append(const Bytes& entry);
  // Puts the stream on the disk when `periodMs` of uptime have passed since
  // the run started or since the last time, so a power cut loses at most
  // that much.
  void FlushWhenDue(std::uint32_t periodMs);
  // Bytes of whole entries in the file.
  std::uint64_t streamBytes() const { return streamBytes_; }

  // A state without a file, for tests of what the main window does while a
  // run exists.
  void SetStateForTests(RecordingState state) { recordingState_ = state; }

 private:
  RecordingState recordingState_ = RecordingState::Idle;
  std::uint32_t segmentStartMs_ = 0;
  std::int32_t elapsedMs_ = 0;
  ScopedHandle outputFile_;
  std::wstring outputPath_;
  std::uint64_t streamBytes_ = 0;
  std::uint32_t lastFlushMs_ = 0;
};

}  // namespace korv
