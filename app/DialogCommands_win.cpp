// The settings window and screenshot saving as the main window opens them.
#include <windows.h>

#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "screenshot/Screenshot_win.h"
#include "settings/SettingsWindow_win.h"

namespace korv {

void Recorder::OpenSettingsWindow() {
  if (!mainWindow) return;
  // The run state goes in as a function, so each call reads the state of that moment, not the one
  // at opening.
  SettingsWindowContext ctx{captureConfig, hotkeySettings,
                            [this] { return static_cast<std::int32_t>(run.recordingState()); },
                            [this] { RegisterHotkeys(); }, [this] { ApplyCaptureConfig(); }};
  ShowSettingsWindow(mainWindow->hwnd(), ctx);
}

void Recorder::SaveScreenshot() {
  if (!mainWindow) return;
  // The qualifier is needed: a plain SaveScreenshot would find this member and not the free
  // function.
  korv::SaveScreenshot(mainWindow->hwnd(), mainWindow->canvas(), mainWindow->pictureBox(), mainWindow->fileDialog);
}

}  // namespace korv
