// The command routing and the main window's own commands.
#include "app/AboutWindow_win.h"
#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "framework/Menu_win.h"
#include "framework/MessageBox_win.h"

namespace korv {

void Recorder::RunCommand(int id) {
  switch (id) {
    case kCmdToggleRecording: ToggleRecording(); break;
    case kCmdStopRecording: StopRecording(); break;
    case kCmdOpenRecording: OpenRecording(); break;
    case kCmdRefreshView: RefreshView(); break;
    case kCmdLiveView: ToggleLiveView(); break;
    case kCmdSaveScreen: SaveScreenshot(); break;
    case kCmdExit: ExitProgram(); break;
    case kCmdSettings: OpenSettingsWindow(); break;
    case kCmdPresetLow: ChoosePreset(Preset::Low); break;
    case kCmdPresetNormal: ChoosePreset(Preset::Normal); break;
    case kCmdPresetHigh: ChoosePreset(Preset::High); break;
    case kCmdAbout: OpenAboutWindow(); break;
    case kCmdExportVideo: ExportVideo(); break;
    default: break;
  }
}

void Recorder::ToggleLiveView() {
  if (!mainWindow_) return;
  if (session_.recordingState() != RecordingState::Idle) {
    ShowMessage(u"录像中无法浏览！", MessageIcon::Error);
    return;
  }
  HMENU menu = mainWindow_->menuBar();
  if (!IsMenuItemChecked(menu, kCmdLiveView)) {
    // A running timer needs a period; the settings keep it in 30..800.
    int period = captureConfig.intervalMs > 0 ? captureConfig.intervalMs : 100;
    CheckMenuItemById(menu, kCmdLiveView, true);
    mainWindow_->liveViewTimer.SetPeriod(static_cast<UINT>(period));
  } else {
    CheckMenuItemById(menu, kCmdLiveView, false);
    mainWindow_->liveViewTimer.SetPeriod(0);
  }
}

// When no delta frame is captured, nothing is drawn and the view keeps its picture.
void Recorder::LiveViewTick() {
  Bytes frame;
  if (captureEngine.CaptureDeltaFrame(frame)) frameView.ShowFrame(frame);
}

void Recorder::ExitProgram() {
  // Closing now would pull the window from under the start, stop or build:
  // the exit then runs once that has ended.
  if (!session_.AdmitExit()) return;
  if (session_.recordingState() != RecordingState::Idle) {
    if (ShowMessage(u"您正在录像，确定要退出吗？", MessageIcon::Question, u"询问", MessageButtons::YesNo) != IDYES)
      return;
    StopRecording();
  }
  captureEngine.Release();
  if (mainWindow_ && mainWindow_->hwnd()) DestroyWindow(mainWindow_->hwnd());
}

void Recorder::OpenAboutWindow() {
  AboutWindow about;
  about.Run(mainWindow_ ? mainWindow_->hwnd() : nullptr);
}

}  // namespace korv
