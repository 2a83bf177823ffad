#pragma once
// One recording run: its state, its clock across pauses and the file it
// writes. Open makes the run together with its (empty) file; StartStream
// writes the recording's head and starts the writer thread, which compresses
// the frames into the file beside the encoders (LiveRecordingWriter). End
// ends the run and waits for the writer; Finish then adds the stop's fields,
// or Close leaves the file for a later finish. The recording session holds
// the one run.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/Bytes.h"
#include "format/LiveRecording.h"
#include "framework/Scoped_win.h"

namespace korv {

enum class RecordingState : std::int32_t { Idle = 0, Recording = 1, Paused = 2 };

// What one append came to. The writer thread writes later: an append learns
// of a failed write with the appends after it. DiskFull and Failed leave the
// file ending at its last flush point (a whole frame), with the entries
// since then kept to go again once there is room.
enum class AppendResult { Written, DiskFull, Failed };

class RecordingRun {
 public:
  RecordingRun();
  ~RecordingRun();
  RecordingRun(const RecordingRun&) = delete;
  RecordingRun& operator=(const RecordingRun&) = delete;

  RecordingState recordingState() const { return recordingState_; }
  // The recording file; null while no run exists.
  HANDLE outputFile() const { return recordingState_ == RecordingState::Idle ? nullptr : outputFile_.get(); }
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
  // Writes the player image and the payload's header, then starts the
  // writer thread. False, with the file empty, when the write fails.
  bool StartStream(const Bytes& playerImage);
  // Ends the run once the writer has taken every entry; from Recording the
  // last segment's time is added, from Paused the pause has added it already.
  // The file stays open for Finish or Close.
  void End();
  // The stop's fields, the end of the stream and the block's length; the file
  // is closed after it. False when it could not: the frames then stay in the
  // file, to be finished later (FinishLiveRecording).
  bool Finish(const RecordingTrailer& trailer, const LiveRecordingWriter::FinishHooks* hooks,
              RecordingCheck* refusal);
  // Closes the file unfinished, its waiting entries in it where they fit.
  void Close();

  // Hands one frame entry to the writer thread.
  AppendResult Append(const Bytes& entry);
  // The writer puts the stream on the disk every `periodMs`, so a power cut
  // loses at most that much; a kill loses only what has not reached the
  // file yet (at most the last second, see the writer's flush points).
  void FlushWhenDue(std::uint32_t periodMs);
  // Bytes of the entries taken.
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

  void WriterLoop();
  void StopWriter();
  std::unique_ptr<RecordingSink> sink_;
  std::unique_ptr<LiveRecordingWriter> writer_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Shared with the writer thread, under mutex_.
  std::deque<Bytes> queue_;
  std::uint64_t queuedBytes_ = 0;
  AppendResult status_ = AppendResult::Written;
  bool retry_ = false;  // an append waits for the writer's try after a full disk
  bool stop_ = false;
  std::uint32_t syncPeriodMs_ = 2000;
};

}  // namespace korv
