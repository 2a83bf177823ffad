#include "app/RecorderInstance_win.h"

#include "app/MainWindow_win.h"

namespace korv {
namespace {

constexpr const wchar_t* kMutexName = L"Local\\Korvane.Recorder.eb83dbdb-bdaa-4e96-a83c-ce23e27462cc";
constexpr const wchar_t* kMessageName = L"Korvane.Recorder.StartedAgain.eb83dbdb-bdaa-4e96-a83c-ce23e27462cc";

}  // namespace

RecorderInstance::RecorderInstance() {
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  const DWORD error = GetLastError();
  mutex_.reset(mutex);
  // Access denied: a recorder of another account's rights holds the name.
  // Any other failure lets this one run rather than none.
  first_ = mutex_ ? error != ERROR_ALREADY_EXISTS : error != ERROR_ACCESS_DENIED;
}

UINT StartedAgainMessage() {
  static const UINT message = RegisterWindowMessageW(kMessageName);
  return message;
}

bool WakeRunningRecorder(DWORD waitMs) {
  const DWORD start = GetTickCount();
  HWND running = nullptr;
  while (!(running = FindWindowW(kMainWindowClass, nullptr)) && GetTickCount() - start < waitMs) Sleep(50);
  if (!running || !StartedAgainMessage()) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(running, &pid);
  // This start came from the user, so it may hand the foreground on.
  AllowSetForegroundWindow(pid);
  return PostMessageW(running, StartedAgainMessage(), 0, 0) != FALSE;
}

}  // namespace korv
