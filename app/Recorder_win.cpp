/*
 * Connects the free recording functions to one recorder and its main window. The command methods
 * go through OnMainWindow, which builds a fresh RecordingContext, runs the function and then
 * performs any exit put off during a transition. The context reaches the menu, toolbar and tray
 * through callbacks.
 */
#include "app/Recorder_win.h"

#include "app/CommandIds.h"
#include "app/MainWindow_win.h"
#include "framework/Menu_win.h"
#include "recording/FinishRecording_win.h"
#include "recording/OpenRecording_win.h"
#include "settings/HotkeyTimer_win.h"

namespace korv {
namespace {

constexpr int kPresetItems[] = {kCmdPresetLow, kCmdPresetNormal, kCmdPresetHigh};

}  // namespace

Recorder::Recorder() = default;

Recorder::~Recorder() {
  captureEngine.Destroy();
  frameView.Destroy();
  FreeHotkeyRegistry();
}

// The callbacks hold the window by reference, so a context must not outlive it; OnMainWindow keeps
// one just for a single command.
RecordingContext Recorder::RecordingContextOf(MainWindow& w) {
  return RecordingContext{
      captureEngine,
      frameView,
      captureConfig,
      run,
      skipFinishedPrompt,
      w,
      kMainTitle,
      w.fileDialog,
      w.recordTimer,
      w.blinkTimer,
      w.liveViewTimer,
      [&w](const wchar_t* caption, const wchar_t* menuText) {
        w.toolbar().SetCaption(kItemRecord, caption);
        SetMenuItemText(w.menuBar(), kCmdToggleRecording, menuText);
      },
      [&w](bool runExists) {
        // While a run exists, stop is enabled and the three presets are disabled; without one it
        // is the other way round.
        HMENU menu = w.menuBar();
        w.toolbar().Enable(kItemStop, runExists);
        EnableMenuItemById(menu, kCmdStopRecording, runExists);
        for (int id : kPresetItems) EnableMenuItemById(menu, id, !runExists);
      },
      [&w] { return IsMenuItemChecked(w.menuBar(), kCmdLiveView); },
      [&w] { CheckMenuItemById(w.menuBar(), kCmdLiveView, false); },
      [&w](TrayImage image, const wchar_t* tooltip) { w.SetTrayIcon(image, tooltip); },
      [this] { SaveSettings(); },
  };
}

void Recorder::OnMainWindow(void (*command)(RecordingContext&)) {
  if (!mainWindow) return;
  RecordingContext ctx = RecordingContextOf(*mainWindow);
  command(ctx);
  // A command nested in another's transition still sees transitionRunning set and leaves the exit
  // to the outer call.
  if (exitAfterStop_ && !run.transitionRunning) {
    // Cleared first, because ExitProgram can call StopRecording, which comes back through here and
    // would exit a second time.
    exitAfterStop_ = false;
    ExitProgram();
  }
}

void Recorder::ToggleRecording() { OnMainWindow(korv::ToggleRecording); }
void Recorder::StopRecording() { OnMainWindow(korv::StopRecording); }
void Recorder::RecordTick() { OnMainWindow(korv::RecordTick); }
bool Recorder::StopRecordingForSessionEnd() {
  // Read before the silent stop, which could change the answer. True tells the WM_ENDSESSION
  // handler to leave the shutdown to the deferred exit.
  const bool stopUnderWay = run.transitionRunning && FinishBuildRunning();
  if (stopUnderWay) exitAfterStop_ = true;
  OnMainWindow(korv::StopRecordingSilently);
  return stopUnderWay;
}
void Recorder::OfferUnfinishedRun() { OnMainWindow(korv::OfferUnfinishedRun); }
void Recorder::BlinkTick() { OnMainWindow(korv::BlinkTick); }
void Recorder::ApplyCaptureConfig() { OnMainWindow(korv::ApplyCaptureConfig); }
void Recorder::RefreshView() { OnMainWindow(korv::RefreshView); }
void Recorder::OpenRecording() { OnMainWindow(korv::OpenRecording); }

}  // namespace korv
