#pragma once
// korvtool's commands, one unit each, as RunTool dispatches them. Each takes
// its parsed arguments and returns the exit status (0 or 1, or for repair
// kFramesLeftOut).
#include "tools/korvtool/CommandArgs.h"
#include "tools/korvtool/Tool.h"

namespace korv::tool {

int Verify(const CommandArgs& a, ToolIo& io);
int Info(const CommandArgs& a, ToolIo& io);
int Frames(const CommandArgs& a, ToolIo& io);
int Video(const CommandArgs& a, ToolIo& io);
// The status of a repair that wrote its file but left out frames it could not trust.
inline constexpr int kFramesLeftOut = 2;
int Repair(const CommandArgs& a, ToolIo& io);
int Trim(const CommandArgs& a, ToolIo& io);
int Cut(const CommandArgs& a, ToolIo& io);
int Redact(const CommandArgs& a, ToolIo& io);

}  // namespace korv::tool
