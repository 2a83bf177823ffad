#pragma once
// The files that keep a recording run recoverable: the run companion beside
// the output, the build's temporary file, and cutting a raw stream to its
// whole frames.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "format/RunCompanion.h"

namespace korv {

// Writes the companion of the run at `output` and puts it on the disk
// (FlushFileBuffers). False, with no companion left, when it cannot.
bool WriteRunCompanion(const std::wstring& output, const RunCompanion& companion);
std::optional<RunCompanion> ReadRunCompanion(const std::wstring& output);
std::wstring CompanionOf(const std::wstring& output);
// The temporary file a build writes before it replaces the stream.
std::wstring BuildTempOf(const std::wstring& output);

// Cuts a raw frame stream after its last whole frame, so that no torn frame
// goes into the finished file. The number of whole frames, or nothing when
// the stream cannot be opened for writing (a missing stream is 0 frames).
std::optional<std::size_t> CutToWholeFrames(const std::wstring& output);

}  // namespace korv
