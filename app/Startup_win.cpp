#include "app/Startup_win.h"

#include "app/Commands.h"
#include "app/Globals.h"
#include "app/MainWindow_win.h"
#include "capture/CaptureEngine_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Window_win.h"
#include "view/FrameView_win.h"

namespace korv {

void InitGlobals() {
  captureConfig = new CaptureConfig();
  captureEngine = new CaptureEngine();  // its lock, then WinSta0
  frameView = new FrameView();          // its lock
  hotkeySettings = HotkeySettings{};
  // The hotkey registry starts empty with the hotkeys.
}

void ShutdownRoutine() {
  delete captureConfig;
  captureConfig = nullptr;
  screenSizeText.clear();
  if (captureEngine) {
    captureEngine->Destroy();
    delete captureEngine;
    captureEngine = nullptr;
  }
  Bytes().swap(keyFrame);
  if (frameView) {
    frameView->Destroy();
    delete frameView;
    frameView = nullptr;
  }
  hotkeySettings = HotkeySettings{};
  FreeHotkeyRegistry();
}

int StartupRoutine() {
  InitFramework();
  InitGlobals();
  RegisterShutdownRoutine(ShutdownRoutine);
  StartGdiPlus();
  {
    MainWindow window;
    if (window.Open()) RunMessageLoop();
    // A loop ended by WM_QUIT from elsewhere leaves the window: its destroy
    // handler saves the settings, which must happen before the shutdown.
    if (window.hwnd()) DestroyWindow(window.hwnd());
    RunShutdownRoutine();
  }
  return 0;
}

}  // namespace korv
