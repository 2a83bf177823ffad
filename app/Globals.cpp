/*
 * Gives the shared recorder state its starting values: idle, zero times, null pointers, false
 * flags and empty buffers.
 */
#include "app/Globals.h"

namespace korv {

RecordingState recordingState = RecordingState::Idle;
std::uint32_t segmentStartMs = 0;
CaptureConfig* captureConfig = nullptr;
Text screenSizeText;
void* outputFile = nullptr;
CaptureEngine* captureEngine = nullptr;
Bytes keyFrame;
std::int32_t elapsedMs = 0;
FrameView* frameView = nullptr;
HotkeySettings hotkeySettings;
bool skipFinishedPrompt = false;
bool trayBlinkPhase = false;

}  // namespace korv
