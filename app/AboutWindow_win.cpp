/*
 * Shows a small modal window built from a constant control table. Run centres it over the owner
 * and blocks until it closes, OnCreate makes the controls, and HandleMessage ends the modal loop
 * on IDCANCEL and passes other messages to ModalWindow.
 */
#include "app/AboutWindow_win.h"

namespace korv {
namespace {

constexpr const wchar_t* kAboutClass = L"KorvaneAboutWindow";

constexpr ControlFont kTitleFont{L"楷体_GB2312", 21, FW_NORMAL, GB2312_CHARSET};

// The notes fit inside the group box: 9 + 265 = 274 of its 282 width, 16 + 110 = 126 of its 133
// height.
constexpr ControlSpec kAboutControls[] = {
    {kIdAboutTitle, ControlKind::Label, L"KorvaneV1.2", 0, 3, 304, 47, 0, 0, &kTitleFont},
    {kIdAboutGroup, ControlKind::GroupBox, L"说明", 8, 54, 282, 133},
    {kIdAboutNotes, ControlKind::Label,
     L"1、本程序制作出的录像文件为可执行文件(exe)\r\n\r\n"
     L"2、录制后打开即可播放；无需第三方播放器\r\n\r\n"
     L"3、默认按键:F9(继续/暂停) F10(停止并保存)\r\n\r\n"
     L"4、滚轮滚动上下移动；Ctrl+滚轮滚动左右移动",
     9, 16, 265, 110, kIdAboutGroup},
};

}  // namespace

void AboutWindow::Run(HWND owner) { RunCentred(owner, kAboutClass, kAboutTitle, 305, 216); }

void AboutWindow::OnCreate() { controls_.Create(hwnd(), kAboutControls); }

LRESULT AboutWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // The modal loop's dialog keys turn Esc into IDCANCEL.
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
    EndModal();
    return 0;
  }
  return ModalWindow::HandleMessage(msg, wp, lp);
}

}  // namespace korv
