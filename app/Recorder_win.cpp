/*
 * Wires the recording session to the engine, view, configuration and run store, and forwards
 * commands to it. Commands pass through OnMainWindow, which drops them while no main window is
 * set. An exit the session has queued is carried out once the command returns.
 */
#include "app/Recorder_win.h"

#include "app/MainWindow_win.h"
#include "recording/OpenRecording_win.h"
#include "settings/HotkeyTimer_win.h"
#include "settings/SettingsFilePath_win.h"

namespace korv {

Recorder::Recorder(const RecorderOptions& options)
    : settingsPath_(SettingsFilePath()),
      settingsFiles_(options.slowSettingsMs),
      runStore_(settingsPath_, settingsFiles_),
      session_(captureEngine, frameView, captureConfig, runStore_, options.session),
      exportSeams_(options.exportSeams) {}

Recorder::~Recorder() {
  // Explicit, because members are destroyed in reverse declaration order, which would take the
  // view before the engine.
  captureEngine.Destroy();
  frameView.Destroy();
  FreeHotkeyRegistry();
}

void Recorder::SetMainWindow(MainWindow* window) {
  mainWindow_ = window;
  // Null only stops further commands; the session keeps its last host.
  if (window) session_.SetHost(*window);
}

void Recorder::OnMainWindow(const std::function<void()>& command) {
  if (!mainWindow_) return;
  command();
  // Checked after the command, so ExitProgram never runs inside the session's own call.
  if (session_.TakeQueuedExit()) ExitProgram();
}

void Recorder::ToggleRecording() { OnMainWindow([this] { session_.ToggleRecording(); }); }
void Recorder::StopRecording() { OnMainWindow([this] { session_.StopRecording(); }); }
void Recorder::RecordTick() { OnMainWindow([this] { session_.RecordTick(); }); }
bool Recorder::StopRecordingForSessionEnd() {
  bool stopUnderWay = false;
  // Without a main window the result stays false.
  OnMainWindow([&] { stopUnderWay = session_.StopRecordingSilently(); });
  return stopUnderWay;
}
void Recorder::OfferUnfinishedRun() {
  OnMainWindow([this] {
    TellSettingsSetAside();
    session_.OfferUnfinishedRun();
  });
}
void Recorder::BlinkTick() { OnMainWindow([this] { session_.BlinkTick(); }); }
void Recorder::ApplyCaptureConfig() { OnMainWindow([this] { session_.ApplyCaptureConfig(); }); }
void Recorder::RefreshView() { OnMainWindow([this] { session_.RefreshView(); }); }
void Recorder::OpenRecording() {
  // Qualified, since the member's name hides the free function.
  OnMainWindow([this] { korv::OpenRecording(mainWindow_->fileDialog, mainWindow_->hwnd()); });
}

}  // namespace korv
