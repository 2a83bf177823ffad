#pragma once
// "播放录象": checks the chosen file's structure, then lets it play itself.
#include "recording/RecordingControl_win.h"

namespace korv {

// The open dialog over the main window; a file that is no recording is
// reported with its piece count.
void OpenRecording(RecordingContext& ctx);

}  // namespace korv
