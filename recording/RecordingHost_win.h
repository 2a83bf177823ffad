#pragma once
// What the recording session needs of the window that hosts it: the record
// command's texts and the commands a run enables, the live view switch, the
// tray, the three timers, the owner of its dialogs and the shared file dialog.
#include <windows.h>

namespace korv {

class WindowTimer;
struct FileDialog;

enum class TrayImage { Normal, Blink, Paused };
enum class SessionTimer { Record, Blink, LiveView };

class RecordingHost {
 public:
  // Toolbar item 0's caption and the text of its menu item.
  virtual void SetRecordCommandText(const wchar_t* caption, const wchar_t* menuText) = 0;
  // The stop command enabled and the presets disabled while a run exists,
  // the other way round otherwise.
  virtual void SetRunCommandsEnabled(bool runExists) = 0;
  // Whether "&S.动态浏览" is checked; unchecking it.
  virtual bool LiveViewChecked() = 0;
  virtual void UncheckLiveView() = 0;
  virtual void SetTrayIcon(TrayImage image, const wchar_t* tooltip) = 0;
  virtual WindowTimer& timer(SessionTimer which) = 0;
  // Owner of the dialogs and the prompt, hidden while a run exists.
  virtual HWND ownerWindow() = 0;
  // The tray's tooltip outside a run: the window's title.
  virtual const wchar_t* idleTooltip() = 0;
  // Shared with other commands; a run keeps its own copy of the path.
  virtual FileDialog& sharedFileDialog() = 0;
  // Writes the records to the settings file.
  virtual void SaveSettings() = 0;

 protected:
  ~RecordingHost() = default;
};

}  // namespace korv
