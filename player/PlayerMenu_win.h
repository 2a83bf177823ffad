#pragma once
// The pop-up menu "菜单" of the picture; its commands (PlayerIds.h) go to the
// owner window as WM_COMMAND.
#include <windows.h>

#include "framework/Scoped_win.h"

namespace korv {

// What the menu's items show when it opens.
struct PlayerMenuState {
  bool stopped = false;  // "播放" instead of "暂停"
  bool controlVisible = false;
  bool slow = false;
  bool fast = false;
};

class PlayerMenu {
 public:
  void Create();
  void CheckAutoExit(bool autoExit);
  // At the cursor.
  void Show(HWND owner, const PlayerMenuState& state);

 private:
  ScopedMenu menu_;
};

}  // namespace korv
