#include "player/Player_win.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "base/Gbk.h"
#include "base/WideString.h"
#include "format/RecordingFile.h"
#include "framework/Menu_win.h"
#include "framework/MessageBox_win.h"
#include "framework/PumpWait_win.h"
#include "player/FramePicture.h"
#include "player/PlayerIds.h"

namespace korv {
namespace {

using namespace korv::player;

// Design sizes (outer sizes of windows, in pixels at 96 DPI).
constexpr int kMainX = 50, kMainY = 50, kMainWidth = 325, kMainHeight = 219;
constexpr int kMainClientHeight = 218;
constexpr int kCanvasX = 8, kCanvasY = 8, kCanvasWidth = 192, kCanvasHeight = 144;
constexpr int kLoadingWidth = 507, kLoadingHeight = 24;
constexpr int kLoadItemWidth = 506, kLoadItemHeight = 24;
constexpr int kControlWidth = 234, kControlHeight = 72;
constexpr int kToolbarHeight = 28;
constexpr int kControlBarX = 7, kControlBarY = 28, kControlBarWidth = 212, kControlBarHeight = 16;
constexpr int kInterpolationHighQualityBicubic = 7;

std::u16string Decimal(std::size_t n) { return WidenAscii<char16_t>(std::to_string(n)); }

void ShowLoadError(LoadError error, std::size_t pieces) {
  if (error == LoadError::ContainerPieces) {
    ShowMessage(u"不能载入的播放文件！ 错误:#" + Decimal(pieces), MessageIcon::Error);
  } else {
    ShowMessage(u"内部错误#" + Decimal(pieces), MessageIcon::Error);
  }
}

// 16x16 toolbar pictures drawn at run time: pause, slow, fast, exit, play.
HIMAGELIST MakeToolImages() {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 5, 0);
  if (!list) return nullptr;
  ScopedWindowDC screen(nullptr);
  ScopedMemoryDC dc(CreateCompatibleDC(screen.get()));
  const COLORREF maskColour = RGB(255, 0, 255);
  ScopedBrush mask(CreateSolidBrush(maskColour));
  ScopedBrush ink(CreateSolidBrush(RGB(32, 64, 160)));
  ScopedBrush red(CreateSolidBrush(RGB(200, 32, 32)));
  for (int i = 0; i < 5; ++i) {
    ScopedBitmap bmp(CreateCompatibleBitmap(screen.get(), 16, 16));
    {
      ScopedSelect bitmap(dc.get(), bmp.get());
      RECT all{0, 0, 16, 16};
      FillRect(dc.get(), &all, mask.get());
      ScopedSelect brush(dc.get(), i == 3 ? red.get() : ink.get());
      ScopedSelect pen(dc.get(), GetStockObject(NULL_PEN));
      if (i == 0) {
        RECT a{3, 2, 7, 14}, b{9, 2, 13, 14};
        FillRect(dc.get(), &a, ink.get());
        FillRect(dc.get(), &b, ink.get());
      } else if (i == 1) {
        POINT t[3] = {{12, 2}, {12, 14}, {4, 8}};
        Polygon(dc.get(), t, 3);
      } else if (i == 2) {
        POINT t1[3] = {{1, 2}, {1, 14}, {8, 8}};
        POINT t2[3] = {{8, 2}, {8, 14}, {15, 8}};
        Polygon(dc.get(), t1, 3);
        Polygon(dc.get(), t2, 3);
      } else if (i == 4) {
        POINT t[3] = {{4, 2}, {4, 14}, {13, 8}};
        Polygon(dc.get(), t, 3);
      } else {
        POINT x1[4] = {{2, 4}, {4, 2}, {14, 12}, {12, 14}};
        POINT x2[4] = {{12, 2}, {14, 4}, {4, 14}, {2, 12}};
        Polygon(dc.get(), x1, 4);
        Polygon(dc.get(), x2, 4);
      }
    }
    // Out of the DC: a selected bitmap cannot go into the list.
    ImageList_AddMasked(list, bmp.get(), maskColour);
  }
  return list;
}

// The control window's toolbar "工具条1"; the item numbers are those of PlayerIds.h.
constexpr int kItemPlay = 0, kItemSlow = 2, kItemFast = 3;
constexpr ToolbarItemSpec kToolItems[] = {
    {kToolPlay, kImagePause, L"暂停", L"暂停播放"},
    {0, 0, nullptr, nullptr},
    {kToolSlow, 1, L"减速", L"放慢速度播放", true, true},
    {kToolFast, 2, L"加速", L"加快速度播放", true, true},
    {0, 0, nullptr, nullptr},
    {kToolExit, 3, L"退出", L"退出播放"},
};

// The pop-up menu "菜单" of the picture.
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

// The loading window: the bar, and the label over it until the frames are copied.
constexpr ControlSpec kLoadingControls[] = {
    {kLoadBarId, ControlKind::ProgressBar, L"", 0, 0, kLoadItemWidth, kLoadItemHeight, 0, WS_CLIPSIBLINGS},
    {kLoadLabelId, ControlKind::Label, L"正在载入...", 0, 0, kLoadItemWidth, kLoadItemHeight, 0,
     WS_CLIPSIBLINGS | SS_CENTERIMAGE},
};

// The control window below its toolbar.
constexpr ControlSpec kControlControls[] = {
    {kControlBarId, ControlKind::ProgressBar, L"", kControlBarX, kControlBarY, kControlBarWidth, kControlBarHeight},
};

// A click on the control window's bar seeks there: the bar tells its window.
LRESULT CALLBACK ProgressBarProc(HWND bar, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) {
    RECT r{};
    GetClientRect(bar, &r);
    const int x = static_cast<short>(LOWORD(lp));
    SendMessageW(GetParent(bar), kMsgBarClicked, static_cast<WPARAM>(x), r.right);
  }
  return CallSubclassedProc(bar, msg, wp, lp);
}

}  // namespace

// The play thread's view of the player: the frames of one thread's run.
class Player::PlayThreadFrames : public PlayTarget {
 public:
  // The main window outlives every play thread: the windows close after the join.
  explicit PlayThreadFrames(Player& player)
      : player_(player), main_(player.main_.hwnd()), generation_(player.protocol_.generation()) {}
  bool ShowFrame(std::int32_t frame) override {
    ByteSpan record;
    if (!player_.source_.NextFrame(static_cast<std::size_t>(frame - 1), record)) return false;
    player_.playerView_.ShowFrame(record.data, record.size);
    ++player_.framesShown_;
    PostMessageW(main_, kMsgFrameShown, static_cast<WPARAM>(frame), generation_);
    return true;
  }
  std::int32_t FrameWaitMs() override { return FrameWait(player_.frameInterval_, player_.speedDelta_); }
  void Ended(WPARAM failed) const { PostMessageW(main_, kMsgPlayEnded, failed, generation_); }

 private:
  Player& player_;
  HWND main_;
  std::uint32_t generation_;
};

Player::~Player() {
  // The exit has joined the thread; this covers a failed start.
  if (playThread_) {
    protocol_.AbortThread();
    WaitForSingleObject(playThread_.get(), INFINITE);
  }
}

bool Player::RegisterClasses(HICON icon) {
  WindowClassSpec wc;
  wc.icon = icon;
  wc.style = 0;
  wc.name = kMainClass;
  if (!RegisterWindowClass(wc)) return false;
  // The view paints the canvas; erasing it first would only flicker.
  wc.name = player::kCanvasClass;
  wc.background = nullptr;
  if (!RegisterWindowClass(wc)) return false;
  wc.name = kControlClass;
  wc.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!RegisterWindowClass(wc)) return false;
  wc.name = kLoadingClass;
  return RegisterWindowClass(wc);
}

int Player::Run(HINSTANCE instance) {
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (!icon) icon = LoadIconW(nullptr, IDI_APPLICATION);
  if (!RegisterClasses(icon)) return 1;
  menu_.reset(BuildPopupMenu(kMenuItems));
  WindowSpec layout;
  layout.className = kMainClass;
  layout.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  layout.x = kMainX;
  layout.y = kMainY;
  layout.width = kMainWidth;
  layout.height = kMainHeight;
  if (!main_.Create(layout)) {
    if (loading_.hwnd()) DestroyWindow(loading_.hwnd());
    return 1;
  }
  // Keys go to the windows as they are: the player has no dialog controls.
  return RunMessageLoop(/*dialogKeys=*/false);
}

void Player::CreateLoadingWindow() {
  WindowSpec layout;
  layout.className = kLoadingClass;
  layout.style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
  layout.exStyle = WS_EX_TOOLWINDOW;
  layout.width = kLoadingWidth;
  layout.height = kLoadingHeight;
  const SIZE size = Window::OuterSize(layout);
  layout.x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2;
  layout.y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
  if (!loading_.Create(layout)) return;
  loadControls_.Create(loading_.hwnd(), kLoadingControls);
  SendMessageW(loadControls_[kLoadBarId], PBM_SETRANGE32, 0, 100);
  // The label lies over the bar until the frames are copied.
  SetWindowPos(loadControls_[kLoadLabelId], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ShowWindow(loading_.hwnd(), SW_SHOWNOACTIVATE);
  UpdateWindow(loading_.hwnd());
}

void Player::CreateControlWindow() {
  WindowSpec layout;
  layout.className = kControlClass;
  layout.title = L"控制";
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  layout.exStyle = WS_EX_TOOLWINDOW;
  layout.x = 0;
  layout.y = 0;
  layout.width = kControlWidth;
  layout.height = kControlHeight;
  layout.parent = main_.hwnd();
  if (!control_.Create(layout)) return;
  RECT client{};
  GetClientRect(control_.hwnd(), &client);
  // The toolbar's places are designed ones: the client width unscaled.
  toolbar_.Create(control_.hwnd(), kToolbarId, 0, 0, UnscaleForDpi(client.right, control_.dpi()), kToolbarHeight,
                  MakeToolImages(), kToolItems, TBSTYLE_LIST);
  controlControls_.Create(control_.hwnd(), kControlControls);
  SendMessageW(controlControls_[kControlBarId], PBM_SETRANGE32, 0, 100);
  if (HWND bar = controlControls_[kControlBarId]) SubclassControl(bar, ProgressBarProc);
  PlaceControlWindow();
}

bool Player::Load() {
  HWND main = main_.hwnd();
  RECT outer{}, client{};
  GetWindowRect(main, &outer);
  GetClientRect(main, &client);
  SetWindowPos(main, nullptr, 0, 0, outer.right - outer.left,
               (outer.bottom - outer.top) + main_.Scale(kMainClientHeight) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
  WindowSpec canvas;
  canvas.className = player::kCanvasClass;
  canvas.style = WS_CHILD | WS_VISIBLE;
  canvas.x = kCanvasX;
  canvas.y = kCanvasY;
  canvas.width = kCanvasWidth;
  canvas.height = kCanvasHeight;
  canvas.parent = main;
  canvas.menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCanvasId));
  canvas_.Create(canvas);
  CreateLoadingWindow();

  // The recording is read from the file in place as it plays, never whole.
  if (!ownFile_.Open()) {
    ShowMessage(u"打开文件失败", MessageIcon::Error);
    return false;
  }

  bool labelGone = false;
  std::int32_t shownPercent = -1;
  HWND loadBar = loadControls_[kLoadBarId];
  // Only a recording without the writer's flush points takes a pass here.
  const LoadError error = source_.Open(ownFile_, [&](std::size_t i, std::size_t count) {
    if (!labelGone) {
      // Only the bar stays while the payload is gone through.
      if (HWND label = loadControls_[kLoadLabelId]) DestroyWindow(label);
      labelGone = true;
      if (loading_.hwnd()) ShowWindow(loading_.hwnd(), SW_SHOWNOACTIVATE);
    }
    const std::int32_t percent = ScaledPosition(100, static_cast<std::int32_t>(count), static_cast<std::int32_t>(i));
    if (percent != shownPercent && loadBar) {
      shownPercent = percent;
      SendMessageW(loadBar, PBM_SETPOS, percent, 0);
      UpdateWindow(loadBar);
    }
  });
  if (error != LoadError::None) {
    ShowLoadError(error, source_.pieces());
    return false;
  }

  const RecordingInfo& rec = source_.info();
  const std::u16string title = GbkToUtf16(rec.title);
  SetWindowTextW(main, (ToWide(title) + kCaptionSuffix).c_str());
  frameInterval_ = rec.intervalMs;
  durationMs_ = rec.durationMs;
  if (loading_.hwnd()) DestroyWindow(loading_.hwnd());

  const PixelSize size =
      PlayerWindowSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), rec.width, rec.height);
  SetWindowPos(main, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);

  CreateControlWindow();
  if (control_.hwnd()) ShowWindow(control_.hwnd(), SW_SHOWNOACTIVATE);
  ShowWindow(main, SW_SHOW);
  LayoutCanvas();
  PlaceControlWindow();
  // Attached once the canvas has its size: every new size makes the view
  // scale its whole picture again.
  playerView_.Attach(canvas_.hwnd(), rec.width, rec.height, true, 1, kInterpolationHighQualityBicubic, 1);

  totalTimeText_ = TotalTimeText(durationMs_);
  if (const RecordingIndex* index = source_.index()) {
    frameCount_ = static_cast<std::int32_t>(std::min<std::size_t>(index->frameCount, kUnknownFrameCount - 1));
    countKnown_ = true;
  } else {
    frameCount_ = EstimatedFrameCount(durationMs_, frameInterval_);
  }
  // Played at once; the rest of the file is gone through beside it.
  source_.StartPasses([main] { PostMessageW(main, kMsgIndexed, 0, 0); });
  protocol_.Begin(countKnown_ ? frameCount_ : kUnknownFrameCount);
  return true;
}

void Player::OnIndexed() {
  const PayloadPassResult result = source_.indexResult();
  if (result.error != LoadError::None) return FailLate(result.error, result.pieces);
  const RecordingIndex* index = source_.index();
  if (!index) return;
  frameCount_ = static_cast<std::int32_t>(std::min<std::size_t>(index->frameCount, kUnknownFrameCount - 1));
  countKnown_ = true;
  protocol_.SetFrameCount(frameCount_);
  OnFrameShown(protocol_.currentFrame());
  if (pendingSeekMs_) {
    const std::int64_t aim = *pendingSeekMs_;
    pendingSeekMs_.reset();
    SeekToFrame(StepFrames(0, aim, frameCount_, durationMs_, frameInterval_));
  }
}

// A recording opened at its flush point turned out invalid further on: the
// message of the load, once playback is over and the windows are gone.
void Player::FailLate(LoadError error, std::size_t pieces) {
  if (protocol_.exiting()) return;
  loadFailed_ = true;
  protocol_.Exit();
  ShowLoadError(error, pieces);
  PostQuitMessage(1);
}

// ---------------------------------------------------------------- play thread

DWORD WINAPI Player::PlayThreadProc(void* arg) {
  try {
    Player& player = *static_cast<Player*>(arg);
    PlayThreadFrames frames(player);
    switch (player.protocol_.Run(frames)) {
      case PlayEnd::Ended: frames.Ended(0); break;
      case PlayEnd::Failed: frames.Ended(1); break;
      case PlayEnd::Paused:
      case PlayEnd::Aborted: break;
    }
  } catch (...) {
  }
  return 0;
}

bool Player::StartThread() {
  playThread_.reset(CreateThread(nullptr, 0, PlayThreadProc, this, 0, nullptr));
  return static_cast<bool>(playThread_);
}

void Player::JoinThread() {
  if (!playThread_) return;
  WaitPumpingMessages(playThread_.get());
  playThread_.reset();
}

// ----------------------------------------------------------------- operations

void Player::ShowKeyFrame() {
  source_.Restart();
  playerView_.ShowFrame(source_.info().keyFrame);
  ++keyFrameShows_;
}

void Player::ShowPosition(std::int32_t frame) {
  if (frame == 0) {
    ShowKeyFrame();
  } else {
    FramePicture picture;
    if (source_.SeekTo(static_cast<std::size_t>(frame), picture)) playerView_.ShowFrame(picture.record());
  }
  OnFrameShown(frame);
}

void Player::ShowPlaying(bool playing) {
  if (!HasToolbar()) return;
  toolbar_.SetCaption(kItemPlay, playing ? L"暂停" : L"播放", /*relayout=*/false);
  toolbar_.SetImage(kItemPlay, playing ? kImagePause : kImagePlay);
  toolbar_.SetTooltip(kItemPlay, playing ? L"暂停播放" : L"开始播放");
}

bool Player::OnKey(WPARAM key, LPARAM flags) {
  // Held down, a key repeats; the count says how often since the last message.
  const std::int64_t repeats = std::max<LPARAM>(flags & 0xFFFF, 1);
  switch (key) {
    case VK_SPACE:
      if (!(flags & (1 << 30))) protocol_.TogglePlay();
      return true;
    case VK_HOME: SeekToFrame(0); return true;
    case VK_LEFT: StepSeconds(-5000 * repeats); return true;
    case VK_RIGHT: StepSeconds(5000 * repeats); return true;
  }
  return false;
}

void Player::StepSeconds(std::int64_t stepMs) {
  if (pendingSeekMs_) {
    pendingSeekMs_ = std::max<std::int64_t>(*pendingSeekMs_ + stepMs, 0);
    return;
  }
  SeekToFrame(StepFrames(protocol_.currentFrame(), stepMs, frameCount_, durationMs_, frameInterval_));
}

void Player::SeekToFrame(std::int32_t frame) {
  if (protocol_.exiting()) return;
  if (frame != 0 && !countKnown_) {
    pendingSeekMs_ = TimeAtFrame(frame, frameCount_, durationMs_, frameInterval_);
    return;
  }
  pendingSeekMs_.reset();
  protocol_.SeekTo(frame);
}

void Player::OnBarClicked(std::int32_t x, std::int32_t width) { SeekToFrame(BarClickFrame(x, width, frameCount_)); }

SpeedButtons Player::ReadSpeedButtons() const {
  SpeedButtons s;
  if (!HasToolbar()) return s;
  s.slow = toolbar_.IsChecked(kItemSlow);
  s.fast = toolbar_.IsChecked(kItemFast);
  s.delta = speedDelta_;
  return s;
}

void Player::WriteSpeedButtons(const SpeedButtons& s) {
  if (HasToolbar()) {
    toolbar_.Check(kItemSlow, s.slow);
    toolbar_.Check(kItemFast, s.fast);
  }
  speedDelta_ = s.delta;
}

void Player::SlowDownFromMenu() {
  SpeedButtons s = ReadSpeedButtons();
  MenuSlowDown(s);
  WriteSpeedButtons(s);
}

void Player::SpeedUpFromMenu() {
  SpeedButtons s = ReadSpeedButtons();
  MenuSpeedUp(s);
  WriteSpeedButtons(s);
}

void Player::SpeedFromToolbar(bool slowButton) {
  SpeedButtons s = ReadSpeedButtons();
  ToolbarSpeedClick(s, slowButton, slowButton ? s.slow : s.fast);
  WriteSpeedButtons(s);
}

void Player::ToggleControlWindow() {
  HWND control = control_.hwnd();
  if (!control) return;
  if (IsWindowVisible(control)) {
    ShowWindow(control, SW_HIDE);
  } else {
    PlaceControlWindow();
    ShowWindow(control, SW_SHOWNOACTIVATE);
  }
}

void Player::ToggleAutoExit() {
  autoExit_ = !autoExit_;
  CheckMenuItemById(menu_.get(), kCmdAutoExit, autoExit_);
}

void Player::FinishExit() {
  if (control_.hwnd()) DestroyWindow(control_.hwnd());
  if (main_.hwnd()) DestroyWindow(main_.hwnd());
}

void Player::ShowPopupMenu() {
  if (protocol_.exiting()) return;
  const SpeedButtons s = ReadSpeedButtons();
  HMENU menu = menu_.get();
  CheckMenuItemById(menu, kCmdToggleControl, control_.hwnd() && IsWindowVisible(control_.hwnd()));
  CheckMenuItemById(menu, kCmdSpeedUp, s.fast);
  CheckMenuItemById(menu, kCmdSlowDown, s.slow);
  SetMenuItemText(menu, kCmdTogglePlay, protocol_.stopped() ? L"播放" : L"暂停");
  POINT pt{};
  GetCursorPos(&pt);
  korv::ShowPopupMenu(main_.hwnd(), menu, pt, 0);
}

void Player::LayoutCanvas() {
  if (!canvas_.hwnd() || !main_.hwnd()) return;
  // The whole client area: the picture is scaled to it, so none of it is
  // hidden under the window frame.
  RECT client{};
  GetClientRect(main_.hwnd(), &client);
  MoveWindow(canvas_.hwnd(), 0, 0, client.right, client.bottom, TRUE);
}

void Player::PlaceControlWindow() {
  HWND control = control_.hwnd(), main = main_.hwnd();
  if (!control || !main) return;
  RECT m{}, c{};
  GetWindowRect(main, &m);
  GetWindowRect(control, &c);
  const PixelPoint p = ControlWindowPosition(m.left, m.top, m.right - m.left, m.bottom - m.top, c.right - c.left,
                                             c.bottom - c.top, main_.dpi());
  SetWindowPos(control, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Player::OnFrameShown(std::int32_t frame) {
  if (!control_.hwnd()) return;
  // An estimated count may fall short of the frames already shown.
  if (!countKnown_) frame = std::min(frame, frameCount_);
  HWND bar = controlControls_[kControlBarId];
  const auto max = static_cast<std::int32_t>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  SendMessageW(bar, PBM_SETPOS, ScaledPosition(max, frameCount_, frame), 0);
  SetWindowTextW(control_.hwnd(), ToWide(PlayPositionCaption(frame, frameCount_, durationMs_)).c_str());
}

LRESULT Player::Query(WPARAM what) {
  switch (static_cast<player::Query>(what)) {
    case player::Query::CurrentFrame: return protocol_.currentFrame();
    case player::Query::FrameCount: return frameCount_;
    case player::Query::StopFlag: return protocol_.stopped();
    case player::Query::SpeedDelta: return speedDelta_;
    case player::Query::FrameWait: return FrameWait(frameInterval_, speedDelta_);
    case player::Query::ControlVisible: return control_.hwnd() && IsWindowVisible(control_.hwnd());
    case player::Query::AutoExit: return autoExit_;
    case player::Query::PlayThreadAlive:
      return playThread_ && WaitForSingleObject(playThread_.get(), 0) == WAIT_TIMEOUT;
    case player::Query::FramesAtPause: return protocol_.framesAtPause();
    case player::Query::KeyFrameShows: return keyFrameShows_;
    case player::Query::PlaysEnded: return playsEnded_;
    case player::Query::FramesShown: return framesShown_;
    case player::Query::FrameCountKnown: return countKnown_;
    case player::Query::PicturesKnown: return source_.picturesKnown();
  }
  return -1;
}

// ----------------------------------------------------------- window messages

LRESULT Player::OnMainMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      if (!Load()) {
        loadFailed_ = true;
        if (loading_.hwnd()) DestroyWindow(loading_.hwnd());
        if (control_.hwnd()) DestroyWindow(control_.hwnd());
        return -1;
      }
      return 0;
    case WM_SIZE:
      LayoutCanvas();
      PlaceControlWindow();
      return 0;
    case WM_MOVE:
      PlaceControlWindow();
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kCmdTogglePlay: protocol_.TogglePlay(); return 0;
        case kCmdReplay: protocol_.Replay(); return 0;
        case kCmdSlowDown: SlowDownFromMenu(); return 0;
        case kCmdSpeedUp: SpeedUpFromMenu(); return 0;
        case kCmdToggleControl: ToggleControlWindow(); return 0;
        case kCmdAutoExit: ToggleAutoExit(); return 0;
        case kCmdExit: protocol_.Exit(); return 0;
      }
      break;
    case kMsgFrameShown:
      if (static_cast<std::uint32_t>(lp) == protocol_.generation()) OnFrameShown(static_cast<std::int32_t>(wp));
      return 0;
    case kMsgPlayEnded:
      if (static_cast<std::uint32_t>(lp) != protocol_.generation()) return 0;
      if (wp == 0) ++playsEnded_;
      ShowPlaying(false);
      if (wp == 0 && autoExit_) protocol_.Exit();
      return 0;
    case kMsgIndexed:
      OnIndexed();
      return 0;
    case WM_KEYDOWN:
      if (OnKey(wp, lp)) return 0;
      break;
    case kMsgQuery:
      return Query(wp);
    case WM_CLOSE:
      protocol_.Exit();
      return 0;
    case WM_DESTROY:
      if (!loadFailed_) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Player::OnCanvasMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      protocol_.TogglePlay();
      return 0;
    case WM_RBUTTONUP:
      ShowPopupMenu();
      return 0;
    case WM_KEYDOWN:
      if (OnKey(wp, lp)) return 0;
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      // Reached only while the view is not attached: nothing to show yet.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Player::OnControlMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kToolPlay: protocol_.TogglePlay(); return 0;
        case kToolSlow: SpeedFromToolbar(true); return 0;
        case kToolFast: SpeedFromToolbar(false); return 0;
        case kToolExit: protocol_.Exit(); return 0;
      }
      break;
    case WM_NOTIFY:
      if (toolbar_.HandleNotify(reinterpret_cast<NMHDR*>(lp))) return 0;
      break;
    case WM_KEYDOWN:
      if (OnKey(wp, lp)) return 0;
      break;
    case kMsgBarClicked:
      OnBarClicked(static_cast<std::int32_t>(wp), static_cast<std::int32_t>(lp));
      return 0;
    case WM_CLOSE:
      // The close box only hides the window while the player runs.
      if (!protocol_.exiting()) {
        ShowWindow(hwnd, SW_HIDE);
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace korv
