// The player: a recording file is this program with the recording appended.
#include <windows.h>

#include <new>
#include <stdexcept>

#include "framework/GdiPlusApi_win.h"
#include "framework/MessageBox_win.h"
#include "framework/Window_win.h"
#include "player/Player_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  korv::InitFramework();
  korv::StartGdiPlus();
  int code = 1;
  try {
    korv::Player player;
    code = player.Run(instance);
  } catch (const std::bad_alloc&) {
    korv::ShowMessage(u"内存不足", korv::MessageIcon::Error);
  } catch (const std::length_error&) {
    korv::ShowMessage(u"内存不足", korv::MessageIcon::Error);
  } catch (...) {
    code = 1;
  }
  return code;
}
