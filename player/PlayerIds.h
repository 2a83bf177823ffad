#pragma once
// Window classes, command ids and private messages of the player, shared
// with the programs that drive it from outside (tests, benchmarks).
#include <cstdint>

namespace korv::player {

inline constexpr const wchar_t* kMainClass = L"KorvPlayerMain";
inline constexpr const wchar_t* kCanvasClass = L"KorvPlayerCanvas";
inline constexpr const wchar_t* kControlClass = L"KorvPlayerControl";
inline constexpr const wchar_t* kLoadingClass = L"KorvPlayerLoading";

inline constexpr const wchar_t* kCaptionSuffix = L" - KorvaneV1.2";

// Pop-up menu "菜单", sent to the main window as WM_COMMAND.
enum MenuCommand : std::uint16_t {
  kCmdTogglePlay = 101,   // "暂停(&B)"
  kCmdReplay = 102,       // "重新播放(&N)"
  kCmdSlowDown = 103,     // "减速(&M)"
  kCmdSpeedUp = 104,      // "加速(&S)"
  kCmdToggleControl = 105,// "控制窗口"
  kCmdAutoExit = 106,     // "播放完自动退出"
  kCmdExit = 107,         // "退出"
};

// Toolbar "工具条1" of the control window: command ids by button index.
enum ToolCommand : std::uint16_t {
  kToolPlay = 201,  // index 0 "暂停" / "播放"
  kToolSlow = 202,  // index 2 "减速", check button
  kToolFast = 203,  // index 3 "加速", check button
  kToolExit = 204,  // index 5 "退出"
};

// Pictures of the toolbar's strip that button 0 shows: pause while playing,
// play while paused or stopped.
inline constexpr int kImagePause = 0;
inline constexpr int kImagePlay = 4;

// Control ids.
inline constexpr int kCanvasId = 1;       // "画板1"
inline constexpr int kLoadLabelId = 2;    // "标签1"
inline constexpr int kLoadBarId = 3;      // loading "进度条1"
inline constexpr int kToolbarId = 4;      // "工具条1"
inline constexpr int kControlBarId = 5;   // control "进度条1"

// Private messages (WM_APP = 0x8000).
inline constexpr unsigned kMsgFrameShown = 0x8000 + 1;  // wParam frame number, lParam generation
inline constexpr unsigned kMsgPlayEnded = 0x8000 + 2;   // lParam generation
inline constexpr unsigned kMsgIndexed = 0x8000 + 3;     // the pass over the recording is over
inline constexpr unsigned kMsgBarClicked = 0x8000 + 4;  // to the control window: wParam x, lParam bar width
// Sent to the main window: wParam a Query, the result is the value.
inline constexpr unsigned kMsgQuery = 0x8000 + 16;

enum class Query : std::uintptr_t {
  CurrentFrame,
  FrameCount,
  StopFlag,
  SpeedDelta,
  FrameWait,        // the delay the play loop uses now
  ControlVisible,
  AutoExit,
  PlayThreadAlive,
  FramesAtPause,    // frames shown when the last pause was asked for
  KeyFrameShows,    // how often the key frame was shown
  PlaysEnded,       // how often playback reached the end
  FramesShown,      // frames drawn by play threads in total
  FrameCountKnown,  // the pass over the recording has counted the frames
  PicturesKnown,    // the pass that lets seeks start at any checkpoint is over
  SnapshotsKnown,   // the whole pictures that seeks start from are made
};

}  // namespace korv::player
