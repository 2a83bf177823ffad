// The settings window and screenshot saving as the main window opens them.
#include <windows.h>

#include "app/Commands.h"
#include "app/Globals.h"
#include "app/MainWindow_win.h"
#include "screenshot/Screenshot_win.h"
#include "settings/SettingsWindow_win.h"

namespace korv {

void OpenSettingsWindow() {
  if (!mainWindow || !captureConfig) return;
  SettingsWindowContext ctx{*captureConfig, hotkeySettings,
                            [] { return static_cast<std::int32_t>(recordingState); },
                            [] { RegisterHotkeys(); }, [] { ApplyCaptureConfig(); }};
  ShowSettingsWindow(mainWindow->hwnd(), ctx);
}

void SaveScreenshot() {
  if (!mainWindow) return;
  SaveScreenshot(mainWindow->hwnd(), mainWindow->canvas(), mainWindow->pictureBox(), mainWindow->fileDialog);
}

}  // namespace korv
