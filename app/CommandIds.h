#pragma once
// One id per command: the menu bar, the tray menu and the toolbar all send
// these, and RunCommand maps each to its one operation. Also the main
// window's control, timer and private message ids.
#include <cstdint>

namespace korv {

enum CommandId : int {
  kCmdToggleRecording = 1001,  // "&F.开始录象", toolbar item 0
  kCmdStopRecording,           // "&R.停止录像", toolbar item 1
  kCmdOpenRecording,           // "&B.播放录象", toolbar item 3
  kCmdRefreshView,             // "&Q.刷新屏幕", toolbar item 5
  kCmdLiveView,                // "&S.动态浏览"
  kCmdSaveScreen,              // "&S.保存屏幕"
  kCmdExit,                    // "&X.退出程序", toolbar item 10
  kCmdSettings,                // "&O.系统设置", toolbar item 7
  kCmdPresetLow,               // "&X.低级配置(文件短小)"
  kCmdPresetNormal,            // "&Y.正常配置"
  kCmdPresetHigh,              // "&Z.高级配置(文件较大)"
  kCmdAbout,                   // "&A.关于", toolbar item 9
  kCmdExportVideo,             // "&E.导出视频..."
};

enum MainControlId : int {
  kIdToolbar = 100,   // "工具条1"
  kIdSeparator,       // "外形框1"
  kIdPictureBox,      // "图片框1"
  kIdCanvas,          // "画板1"
  kIdVScroll,         // "纵向滚动条1"
  kIdHScroll,         // "横向滚动条1"
};

enum MainTimerId : std::uintptr_t {
  kRecordTimerId = 1,    // "时钟1"
  kBlinkTimerId = 2,     // "时钟2"
  kLiveViewTimerId = 3,  // "时钟3"
};

// The window's own messages start at WM_APP.
inline constexpr unsigned kAppMessage = 0x8000;
inline constexpr unsigned kTrayMessage = kAppMessage + 1;
// Posted by the creation handler: look for a run left unfinished.
inline constexpr unsigned kOfferUnfinishedMessage = kAppMessage + 2;

// Toolbar item numbers (separators count).
enum ToolbarItem : int {
  kItemRecord = 0,
  kItemStop = 1,
  kItemPlay = 3,
  kItemRefresh = 5,
  kItemSettings = 7,
  kItemAbout = 9,
  kItemExit = 10,
};

}  // namespace korv
