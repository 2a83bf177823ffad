#pragma once
// The recorder's process-wide state: everything that more than one part of
// the program touches. Zero or empty until InitGlobals; the objects live
// from InitGlobals to ShutdownRoutine and are never replaced in between.
// (dwmLibrary is declared with the GDI+ binding; the hotkey registry and the
// method-stub block live with the hotkeys and the view.)
#include <cstdint>

#include "base/Bytes.h"
#include "capture/CaptureConfig.h"
#include "settings/HotkeySettings.h"

namespace korv {

class CaptureEngine;
class FrameView;

enum class RecordingState : std::int32_t { Idle = 0, Recording = 1, Paused = 2 };

extern RecordingState recordingState;
// Uptime (ms) at the start or the last resume of the current run.
extern std::uint32_t segmentStartMs;
extern CaptureConfig* captureConfig;
// Screen width, FrameSeparator, screen height; built when a run starts.
extern Text screenSizeText;
// The recording file (a Win32 HANDLE), open exactly while a run exists;
// null when none.
extern void* outputFile;
extern CaptureEngine* captureEngine;
// The full-screen frame taken when the current run started.
extern Bytes keyFrame;
// Recorded time of the current run, pauses left out.
extern std::int32_t elapsedMs;
extern FrameView* frameView;
extern HotkeySettings hotkeySettings;
extern bool skipFinishedPrompt;
// Which tray icon the next blink shows.
extern bool trayBlinkPhase;

}  // namespace korv
