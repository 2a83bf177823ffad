// The player: a recording file is this program with the recording appended.
#include <windows.h>
#include <commctrl.h>

#include "framework/GdiPlusApi_win.h"
#include "player/Player_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  korv::StartGdiPlus();
  int code = 1;
  try {
    korv::Player player;
    code = player.Run(instance);
  } catch (...) {
    code = 1;
  }
  return code;
}
