#pragma once
// The recorder's main window "KorvaneV1.2": menu bar, toolbar, the view
// (canvas inside a clipping picture box) with its scroll bars, three window
// timers, the shared file dialog and the tray icon. Its handlers run the
// commands of the recorder it is made for, and it hosts the recorder's
// recording session.
#include <windows.h>

#include "app/CommandIds.h"
#include "framework/Controls_win.h"
#include "framework/FileDialog_win.h"
#include "framework/Scoped_win.h"
#include "framework/ScrollBar_win.h"
#include "framework/Timer_win.h"
#include "framework/Toolbar_win.h"
#include "framework/TrayIcon_win.h"
#include "framework/Window_win.h"
#include "recording/RecordingHost_win.h"

namespace korv {

class Recorder;

inline constexpr const wchar_t* kMainTitle = L"KorvaneV1.2";
inline constexpr const wchar_t* kMainWindowClass = L"KorvaneMainWindow";
// The tray balloon of a recorder started again while it records hidden.
inline constexpr const wchar_t* kAlreadyRunningText = L"录像程序已在运行";

class MainWindow : public Window, public RecordingHost {
 public:
  explicit MainWindow(Recorder& app);
  ~MainWindow() override;

  // Creates the window (its creation handler runs inside) and shows it.
  bool Open();

  HMENU menuBar() const { return menuBar_; }
  HMENU operationMenu() const { return GetSubMenu(menuBar_, 0); }  // "操作(&F)", also the tray menu
  Toolbar& toolbar() { return toolbar_; }
  HWND control(int id) const { return controls_[id]; }
  HWND canvas() const { return controls_[kIdCanvas]; }
  HWND pictureBox() const { return controls_[kIdPictureBox]; }
  ScrollBar& hScroll() { return hScroll_; }
  ScrollBar& vScroll() { return vScroll_; }
  TrayIcon& tray() { return tray_; }

  WindowTimer recordTimer;    // "时钟1"
  WindowTimer blinkTimer;     // "时钟2"
  WindowTimer liveViewTimer;  // "时钟3"
  FileDialog fileDialog;      // "通用对话框1"

  HICON trayImage(TrayImage image) const;

  // RecordingHost.
  void SetRecordCommandText(const wchar_t* caption, const wchar_t* menuText) override;
  void SetRunCommandsEnabled(bool runExists) override;
  bool LiveViewChecked() override;
  void UncheckLiveView() override;
  void SetTrayIcon(TrayImage image, const wchar_t* tooltip) override;
  WindowTimer& timer(SessionTimer which) override;
  HWND ownerWindow() override { return hwnd(); }
  const wchar_t* idleTooltip() override { return kMainTitle; }
  FileDialog& sharedFileDialog() override { return fileDialog; }
  void SaveSettings() override;

  // Handlers, callable directly by tests.
  void OnSizeChanged();
  void OnWheel(int distance, int modifiers);  // modifiers: Ctrl 1, Shift 2, Alt 4
  void OnVerticalPositionChanged();
  void OnHorizontalPositionChanged();
  void OnTray(int eventCode);
  // Another start of the recorder: a shown window comes forward, a hidden
  // one (a run records) says so in a tray balloon and stays hidden.
  void OnStartedAgain();
  // Hides the window instead while a recording run exists.
  bool CanClose();

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnFinalDestroy() override;
  void OnDpiChanged() override;

 private:
  void OnCreate();
  // The recorder's timers; false for an id that is not one of them.
  bool OnTimer(WPARAM id);
  void OnSessionEnding();
  void OnDestroy();
  // The tray's TaskbarCreated and a later start of the recorder.
  bool OnRegisteredMessage(UINT msg);
  bool CreateControls();

  Recorder& app_;
  HMENU menuBar_ = nullptr;  // owned by the window once it is created
  ControlSet controls_;
  Toolbar toolbar_;
  ScrollBar hScroll_, vScroll_;
  TrayIcon tray_;
  ScopedIcon trayIcons_[3];
  ScopedIcon appIcon_;
};

}  // namespace korv
