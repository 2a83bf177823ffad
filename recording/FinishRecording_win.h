#pragma once
// Building the finished recording file when a run stops or when an unfinished
// run is finished later. The build runs on a worker thread while the calling
// (GUI) thread keeps handling its messages; after half a second a small
// progress window shows until it ends.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "format/RecordingFile.h"
#include "format/RunCompanion.h"
#include "recording/RecordingRun_win.h"

namespace korv {

inline constexpr const wchar_t* kBuildProgressClass = L"KorvBuildProgress";
inline constexpr const wchar_t* kBuildProgressTitle = L"正在生成录像文件";

// Why the validity rule refused a built file, for the message that keeps the
// raw stream.
std::u16string BuildRefusalText(const RecordingCheck& refusal);

// The builder of the recording session's files; one build runs at a time.
class BuildWorker {
 public:
  // Test seams: a sleep before the compressed stream is finished, one
  // before the final replace (or the stop's length and fields) and again
  // after it, and a stop whose build fails at its end.
  BuildWorker(std::uint32_t slowBuildMs, std::uint32_t slowReplaceMs, bool failStop = false)
      : slowBuildMs_(slowBuildMs), slowReplaceMs_(slowReplaceMs), failStop_(failStop) {}
  BuildWorker(const BuildWorker&) = delete;
  BuildWorker& operator=(const BuildWorker&) = delete;

  // Builds the recording at `path` from its raw stream (the file is replaced
  // write-through) and then removes the run companion. False when it could
  // not: the stream and the companion stay, so the run can be finished later.
  // Without `pumpMessages` the build runs on the calling thread and nothing
  // else does meanwhile (the session is ending). `refusal` as in
  // BuildRecordingFile: the rule's counts when it refused the built file.
  bool Finish(const std::wstring& path, const RecordingTrailer& trailer, bool pumpMessages,
              RecordingCheck* refusal = nullptr);
  // The stop of a run that wrote its recording as it went: only the stop's
  // fields and the length are left (RecordingRun::Finish); then the run
  // companion goes. False when it could not: the frames and the companion
  // stay for a later finish.
  bool FinishRun(RecordingRun& run, const std::wstring& path, const RecordingTrailer& trailer, bool pumpMessages,
                 RecordingCheck* refusal = nullptr);
  // The same for a live recording a killed run left at `path`, in place, with
  // the trailer of its companion; `frames` gets the whole frames kept.
  bool FinishLeft(const std::wstring& path, const RunCompanion& companion, std::size_t* frames,
                  RecordingCheck* refusal = nullptr);

  // Whether a build started by Finish is under way on the worker, and waiting
  // for its end (the companion is gone by then when it succeeded). For the
  // session's end, which can arrive while a stop waits for its build.
  bool running() const { return thread_ != nullptr; }
  void Wait();

 private:
  // Runs `build` on the worker while the calling thread pumps messages.
  bool Run(const std::function<bool()>& build, bool pumpMessages);

  std::uint32_t slowBuildMs_;
  std::uint32_t slowReplaceMs_;
  bool failStop_;
  // The worker thread of the build under way; only the GUI thread touches it.
  HANDLE thread_ = nullptr;
};

}  // namespace korv
