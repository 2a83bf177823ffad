#pragma once
// The files that keep a recording run recoverable: the run companion beside
// the output, the build's temporary file, and cutting a raw stream to its
// whole frames.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "format/LiveRecording.h"
#include "format/RunCompanion.h"

namespace korv {

// Writes the companion of the run at `output` and puts it on the disk
// (FlushFileBuffers). False, with no companion left, when it cannot.
bool WriteRunCompanion(const std::wstring& output, const RunCompanion& companion);
std::optional<RunCompanion> ReadRunCompanion(const std::wstring& output);
std::wstring CompanionOf(const std::wstring& output);
// The temporary file a build writes before it replaces the stream.
std::wstring BuildTempOf(const std::wstring& output);

// The writes of a live recording through an open file: a short write, or
// ERROR_DISK_FULL, is a full disk.
std::unique_ptr<RecordingSink> MakeHandleSink(HANDLE file);

// Whether the run at `output` wrote its recording as it went (LiveRecording.h)
// rather than the raw frame stream of older versions.
bool IsLiveRecording(const std::wstring& output);
// Finishes the live recording at `output` that a kill or a failed stop left,
// in place. `frames` gets the whole frames kept; false when it could not.
bool FinishLiveFile(const std::wstring& output, const RunCompanion& companion, std::size_t* frames,
                    RecordingCheck* refusal);

// Cuts a raw frame stream after its last whole frame, so that no torn frame
// goes into the finished file; the torn head of a live recording holds none. The number of whole frames, or nothing when
// the stream cannot be opened for writing (a missing stream is 0 frames).
std::optional<std::size_t> CutToWholeFrames(const std::wstring& output);

}  // namespace korv
