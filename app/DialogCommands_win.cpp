// The settings window and screenshot saving as the main window opens them.
#include <windows.h>

#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "screenshot/Screenshot_win.h"
#include "settings/SettingsWindow_win.h"

namespace korv {

void Recorder::OpenSettingsWindow() {
  if (!mainWindow_) return;
  // The recording state and the prompt flag go in as callbacks, so each is read when called, not
  // when the window opens. The session holds the flag as "skip" and the setter takes "shown",
  // hence the negation.
  SettingsWindowContext ctx{captureConfig, hotkeySettings,
                            [this] { return static_cast<std::int32_t>(session_.recordingState()); },
                            [this] { RegisterHotkeys(); }, [this] { ApplyCaptureConfig(); },
                            [this] { return !session_.skipFinishedPrompt(); },
                            [this](bool shown) { SetFinishedPromptShown(shown); }};
  ShowSettingsWindow(mainWindow_->hwnd(), ctx);
}

void Recorder::SaveScreenshot() {
  if (!mainWindow_) return;
  // The qualifier is needed: inside this member the plain name finds Recorder::SaveScreenshot,
  // which takes no arguments and hides the free function.
  korv::SaveScreenshot(mainWindow_->hwnd(), mainWindow_->canvas(), mainWindow_->pictureBox(), mainWindow_->fileDialog);
}

}  // namespace korv
