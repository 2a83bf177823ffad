/*
 * Builds a popup holding a toolbar and a progress bar, and keeps it beside the main window. Input
 * flows out: commands, keys and bar clicks reach HandleMessage, which passes them to the host.
 * State flows in through the Show and Write methods, which do nothing until Create has made the
 * window.
 */
#include "player/ControlWindow_win.h"

#include <string>

#include "base/WideString.h"
#include "player/ControlImages_win.h"
#include "player/PlayerIds.h"

namespace korv {
namespace {

using namespace korv::player;

// Design sizes (outer size of the window, places in it, in pixels at 96 DPI).
constexpr int kControlWidth = 234, kControlHeight = 72;
constexpr int kToolbarHeight = 28;
constexpr int kControlBarX = 7, kControlBarY = 28, kControlBarWidth = 212, kControlBarHeight = 16;

// The toolbar's items; the item numbers are those of PlayerIds.h.
constexpr int kItemPlay = 0, kItemSlow = 2, kItemFast = 3;
// Separators count as items: the one at index 1 makes slow item 2 and fast item 3, so a change of
// order here must be matched in the kItem constants.
constexpr ToolbarItemSpec kToolItems[] = {
    {kToolPlay, kImagePause, L"暂停", L"暂停播放"},
    {0, 0, nullptr, nullptr},
    {kToolSlow, 1, L"减速", L"放慢速度播放", true, true},
    {kToolFast, 2, L"加速", L"加快速度播放", true, true},
    {0, 0, nullptr, nullptr},
    {kToolExit, 3, L"退出", L"退出播放"},
};

// Below the toolbar.
constexpr ControlSpec kControlControls[] = {
    {kControlBarId, ControlKind::ProgressBar, L"", kControlBarX, kControlBarY, kControlBarWidth, kControlBarHeight},
};

// A click on the bar seeks there: the bar tells its window.
LRESULT CALLBACK ProgressBarProc(HWND bar, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) {
    RECT r{};
    GetClientRect(bar, &r);
    // LOWORD is unsigned, so the cast to short restores the sign of the coordinate. The client
    // rectangle starts at 0, which makes r.right the width: a click at 53 on a bar 212 wide sends
    // 53 and 212, a quarter of the way along.
    const int x = static_cast<short>(LOWORD(lp));
    SendMessageW(GetParent(bar), kMsgBarClicked, static_cast<WPARAM>(x), r.right);
  }
  return CallSubclassedProc(bar, msg, wp, lp);
}

}  // namespace

void ControlWindow::Create(const Window& main) {
  // Set before anything can fail or return, since Place reads the main window's rectangle and DPI
  // through it.
  main_ = &main;
  WindowSpec layout;
  layout.className = kControlClass;
  layout.title = L"控制";
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  layout.exStyle = WS_EX_TOOLWINDOW;
  layout.x = 0;
  layout.y = 0;
  layout.width = kControlWidth;
  layout.height = kControlHeight;
  layout.parent = main.hwnd();
  // Qualified because this class's own Create hides the base one. The style has no WS_VISIBLE, so
  // the window stays hidden until ToggleVisible shows it.
  if (!Window::Create(layout)) return;
  RECT client{};
  GetClientRect(hwnd(), &client);
  // The toolbar's places are designed ones: the client width unscaled.
  toolbar_.Create(hwnd(), kToolbarId, 0, 0, UnscaleForDpi(client.right, dpi()), kToolbarHeight, MakeControlImages(),
                  kToolItems, TBSTYLE_LIST);
  controls_.Create(hwnd(), kControlControls);
  SendMessageW(controls_[kControlBarId], PBM_SETRANGE32, 0, 100);
  if (HWND bar = controls_[kControlBarId]) SubclassControl(bar, ProgressBarProc);
  Place();
}

void ControlWindow::Place() {
  HWND control = hwnd();
  HWND main = main_ ? main_->hwnd() : nullptr;
  if (!control || !main) return;
  RECT m{}, c{};
  GetWindowRect(main, &m);
  GetWindowRect(control, &c);
  const PixelPoint p = ControlWindowPosition(m.left, m.top, m.right - m.left, m.bottom - m.top, c.right - c.left,
                                             c.bottom - c.top, main_->dpi());
  SetWindowPos(control, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlWindow::ToggleVisible() {
  HWND control = hwnd();
  if (!control) return;
  if (IsWindowVisible(control)) {
    ShowWindow(control, SW_HIDE);
  } else {
    // The main window's rectangle is read only when Place runs, so the position is worked out
    // afresh before the window appears.
    Place();
    ShowWindow(control, SW_SHOWNOACTIVATE);
  }
}

void ControlWindow::ShowPosition(std::int32_t frame, std::int32_t count, std::int32_t durationMs) {
  if (!hwnd()) return;
  HWND bar = controls_[kControlBarId];
  // With FALSE the bar returns its high limit, 100 as set in Create, so the scaling follows the
  // range.
  const auto max = static_cast<std::int32_t>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  SendMessageW(bar, PBM_SETPOS, ScaledPosition(max, count, frame), 0);
  SetWindowTextW(hwnd(), ToWide(PlayPositionCaption(frame, count, durationMs)).c_str());
}

void ControlWindow::ShowPlaying(bool playing) {
  if (!HasToolbar()) return;
  // Caption, picture and tooltip name what a click will do, not the present state, and have to
  // change together.
  toolbar_.SetCaption(kItemPlay, playing ? L"暂停" : L"播放", /*relayout=*/false);
  toolbar_.SetImage(kItemPlay, playing ? kImagePause : kImagePlay);
  toolbar_.SetTooltip(kItemPlay, playing ? L"暂停播放" : L"开始播放");
}

void ControlWindow::ReadSpeedChecks(SpeedButtons& s) const {
  if (!HasToolbar()) return;
  s.slow = toolbar_.IsChecked(kItemSlow);
  s.fast = toolbar_.IsChecked(kItemFast);
}

void ControlWindow::WriteSpeedChecks(const SpeedButtons& s) {
  if (!HasToolbar()) return;
  toolbar_.Check(kItemSlow, s.slow);
  toolbar_.Check(kItemFast, s.fast);
}

// A host or toolbar call that returns false lets its message go on to DefWindowProcW.
LRESULT ControlWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (host_.OnToolCommand(LOWORD(wp))) return 0;
      break;
    case WM_NOTIFY:
      if (toolbar_.HandleNotify(reinterpret_cast<NMHDR*>(lp))) return 0;
      break;
    case WM_KEYDOWN:
      if (host_.OnKey(wp, lp)) return 0;
      break;
    case kMsgBarClicked:
      // The position went through WPARAM, and the narrowing cast gives back a negative one
      // unchanged.
      host_.OnBarClicked(static_cast<std::int32_t>(wp), static_cast<std::int32_t>(lp));
      return 0;
    case WM_CLOSE:
      // The close box only hides the window while the player runs.
      if (!host_.Exiting()) {
        ShowWindow(hwnd(), SW_HIDE);
        return 0;
      }
      // While exiting, DefWindowProcW answers WM_CLOSE by destroying the window.
      break;
  }
  return DefWindowProcW(hwnd(), msg, wp, lp);
}

}  // namespace korv
