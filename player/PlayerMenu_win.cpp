/*
 * Builds the pop-up menu from a table and, whenever it opens, brings its check marks and the play
 * item's text in line with the state the caller passes in.
 */
#include "player/PlayerMenu_win.h"

#include "framework/Menu_win.h"
#include "player/PlayerIds.h"

namespace korv {
namespace {

using namespace korv::player;

constexpr MenuItemSpec kMenuItems[] = {
    {kCmdTogglePlay, L"暂停(&B)"},
    {kCmdReplay, L"重新播放(&N)"},
    {0, nullptr},
    {kCmdSlowDown, L"减速(&M)"},
    {kCmdSpeedUp, L"加速(&S)"},
    {0, nullptr},
    {kCmdToggleControl, L"控制窗口"},
    {kCmdAutoExit, L"播放完自动退出"},
    {kCmdExit, L"退出"},
};

}  // namespace

void PlayerMenu::Create() { menu_.reset(BuildPopupMenu(kMenuItems)); }

// Show does not refresh this mark, so the owner has to call this whenever the setting changes.
void PlayerMenu::CheckAutoExit(bool autoExit) { CheckMenuItemById(menu_.get(), kCmdAutoExit, autoExit); }

void PlayerMenu::Show(HWND owner, const PlayerMenuState& state) {
  HMENU menu = menu_.get();
  CheckMenuItemById(menu, kCmdToggleControl, state.controlVisible);
  CheckMenuItemById(menu, kCmdSpeedUp, state.fast);
  CheckMenuItemById(menu, kCmdSlowDown, state.slow);
  SetMenuItemText(menu, kCmdTogglePlay, state.stopped ? L"播放" : L"暂停");
  POINT pt{};
  GetCursorPos(&pt);
  ShowPopupMenu(owner, menu, pt, 0);
}

}  // namespace korv
