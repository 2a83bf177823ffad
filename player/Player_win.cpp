/*
 * Runs the player: creates its windows, opens the recording and turns keys, clicks and commands
 * into calls on protocol_, speed_ and control_. The load happens inside WM_CREATE of the main
 * window, so Run reaches its message loop with playback already begun. protocol_ calls back
 * through the PlayHost methods to paint, start or join the thread and destroy the windows, while
 * play progress and the finished pass over the file come in as posted messages. Until the frames
 * are counted, frameCount_ is an estimate and a seek past frame 0 waits as a time in
 * pendingSeekMs_.
 */
#include "player/Player_win.h"

#include <algorithm>
#include <string>

#include "base/Gbk.h"
#include "base/WideString.h"
#include "codec/PictureSize.h"
#include "format/RecordingFile.h"
#include "framework/MessageBox_win.h"
#include "player/FramePicture.h"
#include "player/PlaybackMath.h"
#include "player/PlayerIds.h"
#include "player/PlayerKey.h"

namespace korv {
namespace {

using namespace korv::player;

// Design sizes (outer sizes of windows, in pixels at 96 DPI).
constexpr int kMainX = 50, kMainY = 50, kMainWidth = 325, kMainHeight = 219;
constexpr int kMainClientHeight = 218;
constexpr int kCanvasX = 8, kCanvasY = 8, kCanvasWidth = 192, kCanvasHeight = 144;
constexpr int kInterpolationHighQualityBicubic = 7;

}  // namespace

// Out of line: one copy of the members' destruction in the image.
Player::~Player() = default;

// One spec is changed step by step, so the order counts: the loading class keeps the button-face
// brush that was set for the control class.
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
  menu_.Create();
  WindowSpec layout;
  layout.className = kMainClass;
  layout.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  layout.x = kMainX;
  layout.y = kMainY;
  layout.width = kMainWidth;
  layout.height = kMainHeight;
  // Create returns after WM_CREATE has run the whole load; when that answers -1 there is no window
  // and the exit code is 1.
  if (!main_.Create(layout)) {
    loading_.Close();
    return 1;
  }
  // Keys go to the windows as they are: the player has no dialog controls.
  return RunMessageLoop(/*dialogKeys=*/false);
}

// ----------------------------------------------------------------------- load

bool Player::Load() {
  // The progress window has to be there before opening, which may report to it. Playback starts
  // last, as it needs the view attached and the interval and duration set.
  CreateCanvas();
  loading_.Create();
  if (!OpenRecording()) return false;
  ShowRecordingWindows();
  StartPlayback();
  return true;
}

void Player::CreateCanvas() {
  HWND main = main_.hwnd();
  RECT outer{}, client{};
  GetWindowRect(main, &outer);
  GetClientRect(main, &client);
  // Outer height less client height is what the frame takes, so adding the wanted client height
  // gives the new outer height: 219 outside and 180 inside become 219 + 218 - 180 = 257 at 96 DPI.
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
}

bool Player::OpenRecording() {
  // The recording is read from the file in place as it plays, never whole.
  if (!ownFile_.Open()) {
    ShowMessage(u"打开文件失败", MessageIcon::Error);
    return false;
  }
  // Only a recording without the writer's flush points takes a pass here.
  const LoadError error =
      source_.Open(ownFile_, [this](std::size_t i, std::size_t count) { loading_.Progress(i, count); });
  if (error != LoadError::None) {
    ShowLoadError(error, source_.pieces());
    return false;
  }
  // A screen whose frame bitmap could not be held is refused before the
  // view allocates it, as a payload that cannot be taken apart.
  const RecordingInfo& rec = source_.info();
  if (!ScreenSizeAllowed(std::max(rec.width, 1), std::max(rec.height, 1))) {
    ShowLoadError(LoadError::PayloadPieces, 0);
    return false;
  }
  return true;
}

void Player::ShowRecordingWindows() {
  HWND main = main_.hwnd();
  const RecordingInfo& rec = source_.info();
  const std::u16string title = GbkToUtf16(rec.title);
  SetWindowTextW(main, (ToWide(title) + kCaptionSuffix).c_str());
  frameInterval_ = rec.intervalMs;
  durationMs_ = rec.durationMs;
  loading_.Close();

  const PixelSize size =
      PlayerWindowSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), rec.width, rec.height);
  // Sized while still hidden, so the window first appears at the size that fits the recording.
  SetWindowPos(main, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);

  control_.Create(main_);
  if (control_.hwnd()) ShowWindow(control_.hwnd(), SW_SHOWNOACTIVATE);
  ShowWindow(main, SW_SHOW);
  LayoutCanvas();
  control_.Place();
  // Attached once the canvas has its size: every new size makes the view
  // scale its whole picture again.
  playerView_.Attach(canvas_.hwnd(), rec.width, rec.height, true, 1, kInterpolationHighQualityBicubic, 1);
}

void Player::StartPlayback() {
  totalTimeText_ = TotalTimeText(durationMs_);
  if (const RecordingIndex* index = source_.index()) {
    TakeFrameCount(*index);
  } else {
    frameCount_ = EstimatedFrameCount(durationMs_, frameInterval_);
  }
  // Played at once; the rest of the file is gone through beside it.
  HWND main = main_.hwnd();
  // The callback holds the window handle and posts, so OnIndexed runs on the message loop's thread
  // whichever thread calls back.
  source_.StartPasses([main] { PostMessageW(main, kMsgIndexed, 0, 0); });
  // The protocol is not given the estimate but told that the count is unknown, so a guess that is
  // too low cannot pass for the end of the recording.
  protocol_.Begin(countKnown_ ? frameCount_ : kUnknownFrameCount);
}

void Player::TakeFrameCount(const RecordingIndex& index) {
  // Capped one below kUnknownFrameCount, so a real count is not mistaken for the unknown one.
  frameCount_ = static_cast<std::int32_t>(std::min<std::size_t>(index.frameCount, kUnknownFrameCount - 1));
  countKnown_ = true;
}

void Player::OnIndexed() {
  const PayloadPassResult result = source_.indexResult();
  if (result.error != LoadError::None) return FailLate(result.error, result.pieces);
  const RecordingIndex* index = source_.index();
  if (!index) return;
  // The count has to be in place before the seek below, since SeekToFrame would otherwise put the
  // aim back into pendingSeekMs_.
  TakeFrameCount(*index);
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
  // Set before Exit: destroying the main window would otherwise make WM_DESTROY post exit code 0
  // ahead of the 1 below.
  loadFailed_ = true;
  protocol_.Exit();
  ShowLoadError(error, pieces);
  // Posted after the message, as a quit message already in the queue would end the box's own loop.
  PostQuitMessage(1);
}

// ----------------------------------------------------------------- operations

bool Player::StartThread() { return playThread_.Start(); }

void Player::JoinThread() { playThread_.Join(); }

void Player::ShowKeyFrame() {
  source_.Restart();
  playerView_.ShowFrame(source_.info().keyFrame);
  ++keyFrameShows_;
}

// The number is that of delta frames applied: 0 is the key frame as it stands, 5 the picture after
// five frames. When SeekTo fails, the view keeps what it shows.
void Player::ShowPosition(std::int32_t frame) {
  if (frame == 0) {
    ShowKeyFrame();
  } else {
    FramePicture picture;
    if (source_.SeekTo(static_cast<std::size_t>(frame), picture)) playerView_.ShowFrame(picture.record());
  }
  OnFrameShown(frame);
}

void Player::ShowPlaying(bool playing) { control_.ShowPlaying(playing); }

// True means the message is used up. A Nothing key is swallowed as well, while for NotOurs the
// handlers here go on to DefWindowProcW.
bool Player::OnKey(WPARAM key, LPARAM flags) {
  const PlayerKey k = PlayerKeyFor(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(flags));
  switch (k.action) {
    case PlayerKey::Action::NotOurs: return false;
    case PlayerKey::Action::Nothing: return true;
    case PlayerKey::Action::TogglePlay: protocol_.TogglePlay(); return true;
    case PlayerKey::Action::ToStart: SeekToFrame(0); return true;
    case PlayerKey::Action::Step: StepSeconds(k.stepMs); return true;
  }
  return false;
}

void Player::StepSeconds(std::int64_t stepMs) {
  // While a seek waits, the current frame does not reflect it, so steps add to the waiting time:
  // 3000 ms and a step of -5000 ms give 0, not -2000.
  if (pendingSeekMs_) {
    pendingSeekMs_ = std::max<std::int64_t>(*pendingSeekMs_ + stepMs, 0);
    return;
  }
  SeekToFrame(StepFrames(protocol_.currentFrame(), stepMs, frameCount_, durationMs_, frameInterval_));
}

void Player::SeekToFrame(std::int32_t frame) {
  if (protocol_.exiting()) return;
  // Frame 0 needs no count and is sought at once. Another aim is kept in milliseconds, because a
  // frame number worked out from the estimate would mean a different moment once the real count is
  // in; a newer seek replaces it.
  if (frame != 0 && !countKnown_) {
    pendingSeekMs_ = TimeAtFrame(frame, frameCount_, durationMs_, frameInterval_);
    return;
  }
  pendingSeekMs_.reset();
  protocol_.SeekTo(frame);
}

void Player::OnBarClicked(std::int32_t x, std::int32_t width) { SeekToFrame(BarClickFrame(x, width, frameCount_)); }

bool Player::OnToolCommand(int id) {
  switch (id) {
    case kToolPlay: protocol_.TogglePlay(); return true;
    case kToolSlow: speed_.FromToolbar(true); return true;
    case kToolFast: speed_.FromToolbar(false); return true;
    case kToolExit: protocol_.Exit(); return true;
  }
  return false;
}

void Player::ToggleAutoExit() {
  autoExit_ = !autoExit_;
  menu_.CheckAutoExit(autoExit_);
}

void Player::FinishExit() {
  // The control window goes first, since the WM_DESTROY of the main window posts the quit message.
  if (control_.hwnd()) DestroyWindow(control_.hwnd());
  if (main_.hwnd()) DestroyWindow(main_.hwnd());
}

void Player::ShowPopupMenu() {
  if (protocol_.exiting()) return;
  const SpeedButtons s = speed_.Read();
  PlayerMenuState state;
  state.stopped = protocol_.stopped();
  state.controlVisible = control_.visible();
  state.slow = s.slow;
  state.fast = s.fast;
  menu_.Show(main_.hwnd(), state);
}

void Player::LayoutCanvas() {
  // WM_SIZE can come before the canvas exists, as from the resize at the start of CreateCanvas.
  if (!canvas_.hwnd() || !main_.hwnd()) return;
  // The whole client area: the picture is scaled to it, so none of it is
  // hidden under the window frame.
  RECT client{};
  GetClientRect(main_.hwnd(), &client);
  MoveWindow(canvas_.hwnd(), 0, 0, client.right, client.bottom, TRUE);
}

// With an estimate of 100 frames, frame 103 is shown as 100 of 100; a known count leaves the
// number as it is.
void Player::OnFrameShown(std::int32_t frame) {
  // An estimated count may fall short of the frames already shown.
  if (!countKnown_) frame = std::min(frame, frameCount_);
  control_.ShowPosition(frame, frameCount_, durationMs_);
}

LRESULT Player::Query(WPARAM what) {
  switch (static_cast<player::Query>(what)) {
    case player::Query::CurrentFrame: return protocol_.currentFrame();
    case player::Query::FrameCount: return frameCount_;
    case player::Query::StopFlag: return protocol_.stopped();
    case player::Query::SpeedDelta: return speed_.delta();
    case player::Query::FrameWait: return FrameWait(frameInterval_, speed_.delta());
    case player::Query::ControlVisible: return control_.visible();
    case player::Query::AutoExit: return autoExit_;
    case player::Query::PlayThreadAlive: return playThread_.Alive();
    case player::Query::FramesAtPause: return protocol_.framesAtPause();
    case player::Query::KeyFrameShows: return keyFrameShows_;
    case player::Query::PlaysEnded: return playsEnded_;
    case player::Query::FramesShown: return playThread_.framesShown();
    case player::Query::FrameCountKnown: return countKnown_;
    case player::Query::PicturesKnown: return source_.picturesKnown();
    case player::Query::SnapshotsKnown: return source_.snapshotsKnown();
  }
  return -1;
}

// ----------------------------------------------------------- window messages

bool Player::OnMenuCommand(int id) {
  switch (id) {
    case kCmdTogglePlay: protocol_.TogglePlay(); return true;
    case kCmdReplay: protocol_.Replay(); return true;
    case kCmdSlowDown: speed_.SlowDownFromMenu(); return true;
    case kCmdSpeedUp: speed_.SpeedUpFromMenu(); return true;
    case kCmdToggleControl: control_.ToggleVisible(); return true;
    case kCmdAutoExit: ToggleAutoExit(); return true;
    case kCmdExit: protocol_.Exit(); return true;
  }
  return false;
}

// After a failed run the button still changes back, but the run is not counted and auto-exit
// leaves the player open.
void Player::OnPlayEnded(WPARAM failed) {
  if (failed == 0) ++playsEnded_;
  ShowPlaying(false);
  if (failed == 0 && autoExit_) protocol_.Exit();
}

LRESULT Player::OnMainMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      if (!Load()) {
        // Run returns without a message loop in this case, so WM_DESTROY must not post a quit
        // message. Answering -1 makes Windows give up the main window; the other two are closed
        // here.
        loadFailed_ = true;
        loading_.Close();
        if (control_.hwnd()) DestroyWindow(control_.hwnd());
        return -1;
      }
      return 0;
    case WM_SIZE:
      LayoutCanvas();
      control_.Place();
      return 0;
    case WM_MOVE:
      control_.Place();
      return 0;
    case WM_COMMAND:
      if (OnMenuCommand(LOWORD(wp))) return 0;
      break;
    case kMsgFrameShown:
      // lp carries the generation the message belongs to; one still queued from an earlier
      // generation is dropped, so it cannot move the position back.
      if (static_cast<std::uint32_t>(lp) == protocol_.generation()) OnFrameShown(static_cast<std::int32_t>(wp));
      return 0;
    case kMsgPlayEnded:
      if (static_cast<std::uint32_t>(lp) == protocol_.generation()) OnPlayEnded(wp);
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
      // DefWindowProcW would destroy the window at once; the protocol ends playback first and
      // FinishExit destroys it.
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
      // BeginPaint validates the region; without it Windows would send WM_PAINT again and again.
      HDC dc = BeginPaint(hwnd, &ps);
      FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace korv
