/*
 * Shows a small popup with a progress bar during a load and reports failed loads in message boxes.
 * Create comes first; Progress then drops the label on its first call and moves the bar, and Close
 * destroys the window with its controls.
 */
#include "player/LoadingWindow_win.h"

#include <commctrl.h>

#include <string>

#include "base/WideString.h"
#include "framework/MessageBox_win.h"
#include "player/PlaybackMath.h"
#include "player/PlayerIds.h"

namespace korv {
namespace {

using namespace korv::player;

// Design sizes (outer sizes, in pixels at 96 DPI).
constexpr int kLoadingWidth = 507, kLoadingHeight = 24;
constexpr int kLoadItemWidth = 506, kLoadItemHeight = 24;

constexpr ControlSpec kLoadingControls[] = {
    {kLoadBarId, ControlKind::ProgressBar, L"", 0, 0, kLoadItemWidth, kLoadItemHeight, 0, WS_CLIPSIBLINGS},
    {kLoadLabelId, ControlKind::Label, L"正在载入...", 0, 0, kLoadItemWidth, kLoadItemHeight, 0,
     WS_CLIPSIBLINGS | SS_CENTERIMAGE},
};

std::u16string Decimal(std::size_t n) { return WidenAscii<char16_t>(std::to_string(n)); }

}  // namespace

void ShowLoadError(LoadError error, std::size_t pieces) {
  // Only a wrong container count has its own text; other errors share the second. The count is
  // appended, so 3 pieces end the message in "#3".
  if (error == LoadError::ContainerPieces) {
    ShowMessage(u"不能载入的播放文件！ 错误:#" + Decimal(pieces), MessageIcon::Error);
  } else {
    ShowMessage(u"内部错误#" + Decimal(pieces), MessageIcon::Error);
  }
}

void LoadingWindow::Create() {
  WindowSpec layout;
  layout.className = kLoadingClass;
  layout.style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
  layout.exStyle = WS_EX_TOOLWINDOW;
  layout.width = kLoadingWidth;
  layout.height = kLoadingHeight;
  // Centring needs the size the window will really have: one 507 wide on a 1920 screen starts at
  // 706.
  const SIZE size = Window::OuterSize(layout);
  layout.x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2;
  layout.y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
  if (!window_.Create(layout)) return;
  controls_.Create(window_.hwnd(), kLoadingControls);
  SendMessageW(controls_[kLoadBarId], PBM_SETRANGE32, 0, 100);
  // Label and bar fill the same rectangle. The label goes on top, and WS_CLIPSIBLINGS keeps the
  // bar from painting over it.
  SetWindowPos(controls_[kLoadLabelId], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ShowWindow(window_.hwnd(), SW_SHOWNOACTIVATE);
  // Paints at once, without waiting for the message loop.
  UpdateWindow(window_.hwnd());
}

void LoadingWindow::Progress(std::size_t done, std::size_t count) {
  if (!labelGone_) {
    // Only the bar stays while the payload is gone through.
    if (HWND label = controls_[kLoadLabelId]) DestroyWindow(label);
    labelGone_ = true;
    if (window_.hwnd()) ShowWindow(window_.hwnd(), SW_SHOWNOACTIVATE);
  }
  HWND bar = controls_[kLoadBarId];
  const std::int32_t percent = ScaledPosition(100, static_cast<std::int32_t>(count), static_cast<std::int32_t>(done));
  // Redraws only when the percentage changes; the initial -1 lets a first value of 0 through.
  if (percent != shownPercent_ && bar) {
    shownPercent_ = percent;
    SendMessageW(bar, PBM_SETPOS, percent, 0);
    UpdateWindow(bar);
  }
}

void LoadingWindow::Close() {
  if (window_.hwnd()) DestroyWindow(window_.hwnd());
}

}  // namespace korv
