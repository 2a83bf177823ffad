#pragma once
// Building the finished recording file when a run stops or when an unfinished
// run is finished later. The build runs on a worker thread while the calling
// (GUI) thread keeps handling its messages; after half a second a small
// progress window shows until it ends.
#include <string>

#include "format/RecordingFile.h"

namespace korv {

inline constexpr const wchar_t* kBuildProgressClass = L"KorvBuildProgress";
inline constexpr const wchar_t* kBuildProgressTitle = L"正在生成录像文件";

// Builds the recording at `path` from its raw stream (the file is replaced
// write-through) and then removes the run companion. False when it could not:
// the stream and the companion stay, so the run can be finished later.
// Without `pumpMessages` the build runs on the calling thread and nothing
// else does meanwhile (the session is ending).
bool FinishRecordingFile(const std::wstring& path, const RecordingTrailer& trailer, bool pumpMessages);

// Whether a build started by FinishRecordingFile is under way, and waiting
// for its end (the companion is gone by then when it succeeded). For the
// session's end, which can arrive while a stop waits for its build.
bool FinishBuildRunning();
void WaitForFinishBuild();

}  // namespace korv
