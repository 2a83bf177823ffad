#pragma once
// The recorder application: the one capture engine, view, capture
// configuration, hotkey settings and recording session, and the commands
// that work on them. Made by InitGlobals and destroyed by ShutdownRoutine;
// the main window is given it when it is made.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/ExportWindow_win.h"
#include "capture/CaptureConfig.h"
#include "capture/CaptureEngine_win.h"
#include "recording/RecordingSession_win.h"
#include "settings/HotkeySettings.h"
#include "settings/Presets.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsRunStore.h"
#include "view/FrameView_win.h"

namespace korv {

class HotkeyTimer;
class MainWindow;

// What the program's entry point gives the recorder: the session's seams and
// counters, and a sleep between a settings save's write and its replace.
struct RecorderOptions {
  RecordingSession::Options session;
  std::uint32_t slowSettingsMs = 0;
  ExportSeams exportSeams;
};

class Recorder {
 public:
  // The engine (its lock, then WinSta0), then the view (its lock).
  explicit Recorder(const RecorderOptions& options = {});
  // Destroys the engine, then the view, then frees the hotkey registry.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // All zero until the main window's creation handler loads or defaults it.
  CaptureConfig captureConfig;
  CaptureEngine captureEngine;
  FrameView frameView;
  HotkeySettings hotkeySettings;

  RecordingSession& session() { return session_; }
  // From the main window's Open until its window is destroyed; the window
  // hosts the session from then on.
  MainWindow* mainWindow() const { return mainWindow_; }
  void SetMainWindow(MainWindow* window);

  // Runs the operation of a menu, tray-menu or toolbar command id.
  void RunCommand(int id);

  // The main window's own commands.
  void ToggleLiveView();
  void LiveViewTick();
  void ExitProgram();
  void OpenAboutWindow();

  // Recording control on the main window; nothing while there is none.
  void ToggleRecording();
  void StopRecording();
  // The session ends: a run is stopped and its file finished, silently. When
  // a stop is waiting for its build, the program exits after it: true then.
  bool StopRecordingForSessionEnd();
  void OfferUnfinishedRun();
  void RecordTick();
  void BlinkTick();
  void ApplyCaptureConfig();
  void RefreshView();
  // Opening a recording with its default action.
  void OpenRecording();
  // A recording exported as an MP4 or GIF video; refused while a run exists.
  void ExportVideo();

  // The settings window, modal over the main window.
  void OpenSettingsWindow();
  // A quality preset chosen from the menu.
  void ChoosePreset(Preset preset);
  // Saving what the view shows as a bitmap file.
  void SaveScreenshot();

  // Settings store and hotkeys, as the main window's creation and destroy
  // handlers use them.
  bool SettingsFileExists();
  void ApplyFirstRunDefaults();
  void LoadSettings();
  // Says once that LoadSettings set an unreadable settings file aside.
  void TellSettingsSetAside();
  void SaveSettings();
  // The settings window's prompt box: the session and the settings file.
  void SetFinishedPromptShown(bool shown);
  // AddHotkey for the start/pause key, then for the stop key.
  void RegisterHotkeys();
  // Frees every registration with its argument text, then the list.
  void FreeHotkeyRegistry();

 private:
  // Runs a recording command while there is a main window, then an exit
  // that waited for the start, stop or build under way to end.
  void OnMainWindow(const std::function<void()>& command);

  // The settings file, read and written through the pausing files.
  const std::filesystem::path settingsPath_;
  PausingSettingsFiles settingsFiles_;
  SettingsRunStore runStore_;
  std::wstring setAsideSettings_;  // where LoadSettings put the unreadable file, until said
  RecordingSession session_;
  MainWindow* mainWindow_ = nullptr;
  const ExportSeams exportSeams_;
  bool exporting_ = false;  // its window is open: the tray menu could ask again
  // The hotkey registry with its poll timer; made by the first registration.
  std::unique_ptr<HotkeyTimer> hotkeys_;
};

}  // namespace korv
