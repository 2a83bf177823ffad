#include "app/MainWindow_win.h"

#include <iterator>

#include "app/Recorder_win.h"
#include "app/RecorderInstance_win.h"
#include "app/ResourceIds.h"
#include "app/ViewScrolling.h"
#include "framework/Menu_win.h"
#include "screenshot/Screenshot_win.h"
#include "view/FrameView_win.h"

namespace korv {
namespace {

// Disabled while a recording run exists.
constexpr int kIdleOnlyItems[] = {kCmdPresetLow, kCmdPresetNormal, kCmdPresetHigh, kCmdExportVideo};

constexpr MenuItemSpec kOperationItems[] = {
    {kCmdToggleRecording, L"&F.开始录象"},
    {kCmdStopRecording, L"&R.停止录像", false},
    {kCmdOpenRecording, L"&B.播放录象"},
    {kCmdExportVideo, L"&E.导出视频..."},
    {0, nullptr},
    {kCmdRefreshView, L"&Q.刷新屏幕"},
    {kCmdLiveView, L"&S.动态浏览", true, false},
    {kCmdSaveScreen, L"&S.保存屏幕"},
    {0, nullptr},
    {kCmdExit, L"&X.退出程序"},
};
constexpr MenuItemSpec kSettingsItems[] = {
    {kCmdSettings, L"&O.系统设置"},
    {0, nullptr},
    {kCmdPresetLow, L"&X.低级配置(文件短小)"},
    {kCmdPresetNormal, L"&Y.正常配置"},
    {kCmdPresetHigh, L"&Z.高级配置(文件较大)"},
};
constexpr MenuItemSpec kHelpItems[] = {
    {kCmdAbout, L"&A.关于"},
};
const MenuSpec kMenus[] = {
    {L"操作(&F)", kOperationItems},
    {L"设置(&T)", kSettingsItems},
    {L"帮助(&H)", kHelpItems},
};

// Image numbers of the strip: record, stop, play, refresh, settings, about, exit.
constexpr ToolbarItemSpec kToolbarItems[] = {
    {kCmdToggleRecording, 0, L"开始录象", L"开始录像"},
    {kCmdStopRecording, 1, L"停止录像", L"停止录像", false},
    {0, 0, nullptr, nullptr},
    {kCmdOpenRecording, 2, L"播放录象", L"播放录象文件"},
    {0, 0, nullptr, nullptr},
    {kCmdRefreshView, 3, L"刷新屏幕", L"刷新屏幕"},
    {0, 0, nullptr, nullptr},
    {kCmdSettings, 4, L"设置", L"系统设置"},
    {0, 0, nullptr, nullptr},
    {kCmdAbout, 5, L"关于", L"关于本程序"},
    {kCmdExit, 6, L"退出", L"退出本程序"},
};

// The toolbar is made by Toolbar::Create; the rest comes from this table.
constexpr ControlSpec kControls[] = {
    {kIdSeparator, ControlKind::HLine, L"", -5, 37, 797, 6},
    {kIdPictureBox, ControlKind::PictureBox, L"", 0, 42, 552, 324},
    {kIdCanvas, ControlKind::Canvas, L"", 0, 0, 438, 252, kIdPictureBox},
    {kIdVScroll, ControlKind::VScrollBar, L"", 554, 41, 16, 320},
    {kIdHScroll, ControlKind::HScrollBar, L"", 0, 368, 552, 16},
};

// What a window's border takes of its outer size.
SIZE FrameOf(HWND h) {
  RECT outer{}, inner{};
  GetWindowRect(h, &outer);
  GetClientRect(h, &inner);
  return {(outer.right - outer.left) - inner.right, (outer.bottom - outer.top) - inner.bottom};
}

Box BoxOf(HWND h) {
  RECT r = ChildRect(h);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int ModifierMask(WPARAM wp) {
  int k = 0;
  if (GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) k |= 1;
  if (GET_KEYSTATE_WPARAM(wp) & MK_SHIFT) k |= 2;
  if (GetKeyState(VK_MENU) < 0) k |= 4;
  return k;
}

}  // namespace

MainWindow::MainWindow(Recorder& app) : app_(app) {
  HINSTANCE inst = ModuleInstance();
  appIcon_.reset(
      static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(IDI_KORVANE), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
  trayIcons_[0].reset(IconFromIcoResource(IDR_TRAY_NORMAL, 0, 0));
  trayIcons_[1].reset(IconFromIcoResource(IDR_TRAY_BLINK, 0, 0));
  trayIcons_[2].reset(IconFromIcoResource(IDR_TRAY_PAUSED, 0, 0));
}

// Touches the recorder only through the handlers of a window still open:
// after the session's end the recorder is gone before this object is.
MainWindow::~MainWindow() {
  tray_.Remove();
  if (hwnd()) DestroyWindow(hwnd());
}

void MainWindow::OnFinalDestroy() {
  if (app_.mainWindow() == this) app_.SetMainWindow(nullptr);
}

bool MainWindow::Open() {
  RegisterWindowClass(kMainWindowClass, appIcon_.get());
  // The creation handler reads the menu already; the window owns it once made.
  ScopedMenu menu(BuildMenuBar(kMenus));
  menuBar_ = menu.get();
  app_.SetMainWindow(this);
  WindowSpec layout;
  layout.className = kMainWindowClass;
  layout.title = kMainTitle;
  layout.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  layout.x = 50;
  layout.y = 50;
  layout.width = 632;
  layout.height = 478;
  layout.menu = menuBar_;
  if (!Create(layout)) {
    menuBar_ = nullptr;
    app_.SetMainWindow(nullptr);
    return false;
  }
  menu.release();
  ShowWindow(hwnd(), SW_SHOW);
  UpdateWindow(hwnd());
  return true;
}

HICON MainWindow::trayImage(TrayImage image) const { return trayIcons_[static_cast<int>(image)].get(); }

void MainWindow::SetTrayIcon(TrayImage image, const wchar_t* tooltip) {
  tray_.Set(hwnd(), kTrayMessage, trayImage(image), tooltip);
}

void MainWindow::SetRecordCommandText(const wchar_t* caption, const wchar_t* menuText) {
  toolbar_.SetCaption(kItemRecord, caption);
  SetMenuItemText(menuBar_, kCmdToggleRecording, menuText);
}

void MainWindow::SetRunCommandsEnabled(bool runExists) {
  toolbar_.Enable(kItemStop, runExists);
  EnableMenuItemById(menuBar_, kCmdStopRecording, runExists);
  for (int id : kIdleOnlyItems) EnableMenuItemById(menuBar_, id, !runExists);
}

bool MainWindow::LiveViewChecked() { return IsMenuItemChecked(menuBar_, kCmdLiveView); }

void MainWindow::UncheckLiveView() { CheckMenuItemById(menuBar_, kCmdLiveView, false); }

WindowTimer& MainWindow::timer(SessionTimer which) {
  switch (which) {
    case SessionTimer::Record: return recordTimer;
    case SessionTimer::Blink: return blinkTimer;
    case SessionTimer::LiveView: break;
  }
  return liveViewTimer;
}

void MainWindow::SaveSettings() { app_.SaveSettings(); }

bool MainWindow::CreateControls() {
  bool ok = toolbar_.Create(hwnd(), kIdToolbar, 0, 0, 794, 40, IDB_TOOLBAR, 16, 15, 7, RGB(255, 0, 255),
                            kToolbarItems);
  ok = controls_.Create(hwnd(), kControls) && ok;
  hScroll_.Attach(controls_[kIdHScroll], 16, 100);
  vScroll_.Attach(controls_[kIdVScroll], 16, 100);
  recordTimer.Bind(hwnd(), kRecordTimerId);
  blinkTimer.Bind(hwnd(), kBlinkTimerId);
  liveViewTimer.Bind(hwnd(), kLiveViewTimerId);
  return ok;
}

void MainWindow::OnCreate() {
  app_.session().RemoveLeftoverTemporaries();
  CreateControls();
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);

  // 1. First start: defaults (hotkeys F9/F10, the normal preset, saved).
  if (!app_.SettingsFileExists()) app_.ApplyFirstRunDefaults();
  // 2.
  app_.LoadSettings();
  // 3. The canvas is as large as the screen; the picture box clips it.
  PlaceWindow(canvas(), 0, 0, sw, sh);
  // 4. 1:1 (stretch off), interpolation mode 7; the two 1s are ignored.
  // Print requests pass through the view to the canvas's own procedure,
  // which answers them with the view's picture (screenshot saving).
  InstallCanvasPrint(canvas(), app_.frameView);
  app_.frameView.Attach(canvas(), sw, sh, false, 1, 7, 1);
  // 5. Sets the engine up and shows the first key frame.
  app_.ApplyCaptureConfig();
  // 6.
  SetTrayIcon(TrayImage::Normal, kMainTitle);
  // 7. Start/pause key, then stop key.
  app_.RegisterHotkeys();
  // Once the window is up and its loop runs.
  PostMessageW(hwnd(), kOfferUnfinishedMessage, 0, 0);
}

void MainWindow::OnSizeChanged() {
  HWND pic = pictureBox();
  if (!pic) return;  // a size change before the controls exist
  RECT client{}, outer{};
  GetClientRect(hwnd(), &client);
  GetWindowRect(hwnd(), &outer);
  RECT canvasRect = ChildRect(canvas());
  const SIZE frame = FrameOf(pic);
  ScrollLayout l = LayoutView(client.right, client.bottom, outer.right - outer.left, BoxOf(pic),
                              BoxOf(hScroll_.hwnd()), BoxOf(vScroll_.hwnd()), canvasRect.right - canvasRect.left,
                              canvasRect.bottom - canvasRect.top, frame.cx, frame.cy, dpi());
  PlaceWindow(pic, l.pictureBox.x, l.pictureBox.y, l.pictureBox.width, l.pictureBox.height);
  Box sep = BoxOf(controls_[kIdSeparator]);
  PlaceWindow(controls_[kIdSeparator], sep.x, sep.y, l.separatorWidth, sep.height);
  PlaceWindow(hScroll_.hwnd(), l.hScroll.x, l.hScroll.y, l.hScroll.width, l.hScroll.height);
  PlaceWindow(vScroll_.hwnd(), l.vScroll.x, l.vScroll.y, l.vScroll.width, l.vScroll.height);
  SetWindowPos(canvas(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  hScroll_.SetMaximum(l.hMaximum);
  vScroll_.SetMaximum(l.vMaximum);
  hScroll_.SetPosition(0);
  vScroll_.SetPosition(0);
}

void MainWindow::OnDpiChanged() {
  // The controls are back at their designed places for the new DPI; the
  // canvas keeps the screen's size, and the view is laid out again.
  PlaceWindow(canvas(), 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  OnSizeChanged();
}

void MainWindow::OnVerticalPositionChanged() {
  RECT c = ChildRect(canvas()), p{};
  GetClientRect(pictureBox(), &p);
  if (CanvasFollows(c.bottom - c.top, p.bottom))
    SetWindowPos(canvas(), nullptr, c.left, -vScroll_.position(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::OnHorizontalPositionChanged() {
  RECT c = ChildRect(canvas()), p{};
  GetClientRect(pictureBox(), &p);
  if (CanvasFollows(c.right - c.left, p.right))
    SetWindowPos(canvas(), nullptr, -hScroll_.position(), c.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::OnWheel(int distance, int modifiers) {
  if (distance == 0) return;
  switch (WheelTargetFor(modifiers)) {
    case WheelTarget::Vertical:
      vScroll_.SetPosition(WheelPosition(vScroll_.position(), vScroll_.minimum(), vScroll_.maximum(), distance));
      OnVerticalPositionChanged();
      break;
    case WheelTarget::Horizontal:
      hScroll_.SetPosition(WheelPosition(hScroll_.position(), hScroll_.minimum(), hScroll_.maximum(), distance));
      OnHorizontalPositionChanged();
      break;
    case WheelTarget::None: break;
  }
}

void MainWindow::OnTray(int eventCode) {
  if (eventCode == 3) {
    POINT at{};
    GetCursorPos(&at);
    ShowPopupMenu(hwnd(), operationMenu(), {at.x - 5, at.y - 5}, TPM_RIGHTALIGN);
  } else if (eventCode == 2) {
    if (IsWindowVisible(hwnd()) && IsIconic(hwnd())) ShowWindow(hwnd(), SW_RESTORE);
    ShowWindow(hwnd(), SW_SHOW);
    SetForegroundWindow(hwnd());
    SetFocus(hwnd());
  }
}

void MainWindow::OnStartedAgain() {
  if (!IsWindowVisible(hwnd())) {
    tray_.ShowBalloon(kMainTitle, kAlreadyRunningText);
    return;
  }
  if (IsIconic(hwnd())) ShowWindow(hwnd(), SW_RESTORE);
  // A modal window of ours (a dialog, the settings) comes forward with it.
  HWND front = GetLastActivePopup(hwnd());
  SetForegroundWindow(front ? front : hwnd());
}

bool MainWindow::CanClose() {
  if (!app_.session().MayClose()) return false;
  if (app_.session().recordingState() != RecordingState::Idle) {
    ShowWindow(hwnd(), SW_HIDE);
    return false;
  }
  return true;
}

bool MainWindow::OnTimer(WPARAM id) {
  switch (id) {
    case kRecordTimerId: app_.RecordTick(); return true;
    case kBlinkTimerId: app_.BlinkTick(); return true;
    case kLiveViewTimerId: app_.LiveViewTick(); return true;
  }
  return false;
}

// The process is ended soon after WM_ENDSESSION returns: finish, save and
// shut down now. A stop that waits for its build exits once it is done.
void MainWindow::OnSessionEnding() {
  if (app_.StopRecordingForSessionEnd()) return;
  DestroyWindow(hwnd());
  RunShutdownRoutine();
}

void MainWindow::OnDestroy() {
  recordTimer.SetPeriod(0);
  blinkTimer.SetPeriod(0);
  liveViewTimer.SetPeriod(0);
  app_.SaveSettings();
  tray_.Remove();
  PostQuitMessage(0);
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      OnCreate();
      // The first size change may have come before the canvas had its size.
      OnSizeChanged();
      return 0;
    case WM_SIZE:
      // A minimised window has no client area to lay out; restoring sizes again.
      if (wp != SIZE_MINIMIZED) OnSizeChanged();
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(WheelDistance(GET_WHEEL_DELTA_WPARAM(wp)), ModifierMask(wp));
      return 0;
    case WM_VSCROLL:
      if (reinterpret_cast<HWND>(lp) == vScroll_.hwnd() && vScroll_.HandleScroll(wp)) OnVerticalPositionChanged();
      return 0;
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lp) == hScroll_.hwnd() && hScroll_.HandleScroll(wp)) OnHorizontalPositionChanged();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wp) == 0 || HIWORD(wp) == BN_CLICKED) app_.RunCommand(LOWORD(wp));
      return 0;
    case WM_NOTIFY:
      if (toolbar_.HandleNotify(reinterpret_cast<const NMHDR*>(lp))) return 0;
      break;
    case WM_TIMER:
      if (OnTimer(wp)) return 0;
      break;
    case kTrayMessage:
      OnTray(TrayIcon::EventCode(lp));
      return 0;
    case WM_CLOSE:
      if (CanClose()) DestroyWindow(hwnd());
      return 0;
    case WM_QUERYENDSESSION:
      // The file is finished before the session is allowed to end.
      app_.StopRecordingForSessionEnd();
      return TRUE;
    case WM_ENDSESSION:
      if (wp) OnSessionEnding();
      return 0;
    case kOfferUnfinishedMessage:
      app_.OfferUnfinishedRun();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      if (OnRegisteredMessage(msg)) return 0;
      break;
  }
  return Default(msg, wp, lp);
}

// Registered messages have no constant to switch on; 0 is a failed
// registration and matches none.
bool MainWindow::OnRegisteredMessage(UINT msg) {
  if (msg == 0) return false;
  if (msg == TrayIcon::TaskbarCreatedMessage()) {
    tray_.Restore();
    return true;
  }
  if (msg == StartedAgainMessage()) {
    OnStartedAgain();
    return true;
  }
  return false;
}

}  // namespace korv
