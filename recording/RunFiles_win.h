#pragma once
// The files that keep a recording run recoverable: the run companion beside
// the output, the output's path remembered in the settings file while the run
// is unfinished, and the settings file access that every save of the
// recorder goes through.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "format/RunCompanion.h"
#include "settings/SettingsStore.h"

namespace korv {

// The Win32 settings files, with the settings-save pause of the test seams.
SettingsFiles& RecorderSettingsFiles();

// GBK name of the settings key that holds the path of an unfinished run.
const Text& UnfinishedKeyName();
// The key's value for `path`: its GBK bytes when they give the path back,
// otherwise "*" and the UTF-16 code units in hex ('*' is in no path).
Text UnfinishedKeyValue(const std::wstring& path);
std::wstring PathFromUnfinishedKeyValue(std::string_view value);

// Sets the key to `path` (empty: no unfinished run). A settings file that
// exists but cannot be read is left alone. False when it was not written.
bool RememberUnfinishedRun(const std::wstring& path);
// The path of the key; empty when none is set.
std::wstring UnfinishedRunPath();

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
