#pragma once
// What korvtool's commands share: their error and warning lines, loading the
// recording they work on, and the options and files more than one takes.
#include <cstdint>
#include <optional>
#include <string>

#include "export/RecordingFrames.h"
#include "format/RecordingFile.h"
#include "format/RunCompanion.h"
#include "tools/korvtool/CommandArgs.h"
#include "tools/korvtool/Tool.h"

namespace korv::tool {

// "korvtool: MESSAGE" on the error stream. Returns 1, the exit status;
// `return !Fail(...)` gives false.
int Fail(ToolIo& io, const std::string& message);
void Warn(ToolIo& io, const std::string& message);

// The recorder's message for an invalid file, with what was counted.
std::string Describe(const RecordingCheck& check);

// Loads FILE for info, frames and video; on failure reports and returns false.
bool LoadForCommand(const std::string& file, ToolIo& io, LoadedRecording& out);
// Opens FILE streamed (loaded whole when the stream refuses it); on failure
// reports it (an allocation failure as such) and returns false.
bool OpenForCommand(const std::string& file, ToolIo& io, RecordingFrames& out);
// False, reported, when the recording's screen is beyond the picture limits.
bool CheckScreen(const LoadedRecording& rec, const std::string& file, ToolIo& io);
bool CheckScreen(std::int32_t width, std::int32_t height, const std::string& file, ToolIo& io);
// --scale W: the output width, or 0 for the recorded size.
bool ScaleOption(const CommandArgs& a, ToolIo& io, std::int32_t& width);

// The run companion beside RAW, when there is a whole one; `warning` says
// why one that is there cannot be used.
std::optional<RunCompanion> CompanionOf(const std::string& raw, std::string& warning);

}  // namespace korv::tool
