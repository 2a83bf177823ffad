#include "app/Startup_win.h"

#include <windows.h>

#include <cwchar>
#include <memory>

#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "app/RecorderInstance_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Window_win.h"

namespace korv {
namespace {

// Process-wide because the framework's shutdown routine takes no argument
// and also runs from inside the main window when the session ends.
std::unique_ptr<Recorder> theRecorder;

std::uint64_t Variable(const wchar_t* name) {
  wchar_t value[32] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, 32);
  if (n == 0 || n >= 32) return 0;
  return std::wcstoull(value, nullptr, 10);
}

// The seams that tests of the whole program set through its environment
// (README.md); unset, everything runs as shipped.
RecorderOptions OptionsFromEnvironment() {
  RecorderOptions o;
  o.session.payloadLimit = Variable(L"KORV_TEST_PAYLOAD_LIMIT");
  o.session.slowBuildMs = static_cast<std::uint32_t>(Variable(L"KORV_TEST_SLOW_BUILD_MS"));
  o.session.slowReplaceMs = static_cast<std::uint32_t>(Variable(L"KORV_TEST_SLOW_REPLACE_MS"));
  o.session.slowStartMs = static_cast<std::uint32_t>(Variable(L"KORV_TEST_SLOW_START_MS"));
  o.session.stallTickMs = static_cast<std::uint32_t>(Variable(L"KORV_TEST_STALL_TICK_MS"));
  o.slowSettingsMs = static_cast<std::uint32_t>(Variable(L"KORV_TEST_SLOW_SETTINGS_MS"));
  return o;
}

}  // namespace

Recorder* recorder() { return theRecorder.get(); }

void InitGlobals(const RecorderOptions& options) { theRecorder = std::make_unique<Recorder>(options); }

void ShutdownRoutine() { theRecorder.reset(); }

int StartupRoutine() {
  // Before any window or tray icon: a second start only wakes the first.
  RecorderInstance instance;
  if (!instance.first()) {
    WakeRunningRecorder();
    return 0;
  }
  InitFramework();
  InitGlobals(OptionsFromEnvironment());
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
