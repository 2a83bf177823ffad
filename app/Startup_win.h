#pragma once
// Start-up and shutdown of the recorder.
#include "app/Recorder_win.h"

namespace korv {

// Framework, the recorder, shutdown routine, GDI+, main window, message
// loop. Returns 0, the process exit code; also at once, having woken the
// running recorder, when another recorder of the session runs already.
int StartupRoutine();

// Creates the recorder: its engine, view, configuration, hotkey settings and
// recording session, with the options given (tests' seams, counters).
void InitGlobals(const RecorderOptions& options = {});

// Destroys what InitGlobals created. Registered with the framework, which
// runs it once after the message loop has ended.
void ShutdownRoutine();

// The recorder made by InitGlobals; null before it and after ShutdownRoutine.
Recorder* recorder();

}  // namespace korv
