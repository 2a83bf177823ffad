#pragma once
// Start-up and shutdown of the recorder.

namespace korv {

// Framework, globals, shutdown routine, GDI+, main window, message loop.
// Returns 0, the process exit code.
int StartupRoutine();

// Creates the objects and records of the globals.
void InitGlobals();

// Frees what InitGlobals created. Registered with the framework, which runs
// it once after the message loop has ended.
void ShutdownRoutine();

}  // namespace korv
