#pragma once
// "播放录象": checks the chosen file's structure, then lets it play itself.
#include <windows.h>

namespace korv {

struct FileDialog;

// The open dialog "打开录像文件" over `owner`; true with the chosen file in
// `dialog.path`, false when the user cancels.
bool ChooseRecording(FileDialog& dialog, HWND owner);

// The shared open dialog over `owner`; a file that is no recording is
// reported with its piece count.
void OpenRecording(FileDialog& dialog, HWND owner);

}  // namespace korv
