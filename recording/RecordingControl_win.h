#pragma once
// The recording run: start, pause, resume and stop, the capture and blink
// ticks, and the commands that set the engine up outside a run. The command
// operations themselves are declared in app/Commands.h.
#include <string>

namespace korv {

// The path chosen when the current (or last) run started. Other users of the
// shared file dialog do not change it.
const std::wstring& RecordingOutputPath();

}  // namespace korv
