#include "app/Startup_win.h"

#include <memory>

#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Window_win.h"
#include "recording/RecorderSeams_win.h"

namespace korv {
namespace {

// Process-wide because the framework's shutdown routine takes no argument
// and also runs from inside the main window when the session ends.
std::unique_ptr<Recorder> theRecorder;

}  // namespace

Recorder* recorder() { return theRecorder.get(); }

void InitGlobals() { theRecorder = std::make_unique<Recorder>(); }

void ShutdownRoutine() { theRecorder.reset(); }

int StartupRoutine() {
  InitFramework();
  ReadSeamsFromEnvironment();
  InitGlobals();
  RegisterShutdownRoutine(ShutdownRoutine);
  StartGdiPlus();
  {
    MainWindow window(*theRecorder);
    if (window.Open()) RunMessageLoop();
    // A loop ended by WM_QUIT from elsewhere leaves the window: its destroy
    // handler saves the settings, which must happen before the shutdown.
    if (window.hwnd()) DestroyWindow(window.hwnd());
    RunShutdownRoutine();
  }
  return 0;
}

}  // namespace korv
