#include "recording/RecordingControl_win.h"

#include <windows.h>

#include <string>

#include "capture/CaptureEngine_win.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "framework/FileDialog_win.h"
#include "framework/MessageBox_win.h"
#include "framework/Timer_win.h"
#include "framework/Window_win.h"
#include "player/PlayerImage.h"
#include "recording/FinishedPrompt_win.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsStore.h"
#include "view/FrameView_win.h"

namespace korv {
namespace {

RecordTickCounters* tickCounters = nullptr;

std::u16string Wide16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

void CentreWindow(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  SetWindowPos(w, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

UINT TimerPeriod(const CaptureConfig& c) { return c.intervalMs > 0 ? static_cast<UINT>(c.intervalMs) : 0; }

void StartRecording(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  ctx.liveViewTimer.SetPeriod(0);
  ctx.uncheckLiveView();

  FileDialog& dialog = ctx.fileDialog;
  dialog.filter = L"录像文件(EXE)|*.exe|所有程序(*.*)|*.*";
  dialog.defaultExt = L"exe";
  dialog.fileName = L"录像1";
  dialog.title = L"保存录像文件";
  if (!dialog.ShowSave(ctx.mainWindow.hwnd())) return;

  // The file is opened before anything else changes, so that a path that
  // cannot be written leaves no half-made run behind.
  if (!run.Open(dialog.path)) {
    ShowMessage(u"无法写入录像文件：\r\n" + Wide16(dialog.path), MessageIcon::Error);
    return;
  }
  run.screenSizeText = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + std::string(FrameSeparator()) +
                       std::to_string(GetSystemMetrics(SM_CYSCREEN));
  ctx.setRunCommandsEnabled(true);
  ShowWindow(ctx.mainWindow.hwnd(), SW_HIDE);
  ApplyCaptureConfig(ctx);
  run.StartClock();
  run.keyFrame.clear();
  ctx.engine.CaptureKeyFrame(run.keyFrame);
  ctx.blinkTimer.SetPeriod(700);
  ctx.recordTimer.SetPeriod(TimerPeriod(ctx.config));
  ctx.setRecordCommandText(L"暂停", L"&F.暂停");
}

void PauseRecording(RecordingContext& ctx) {
  ctx.setRecordCommandText(L"继续", L"&F.继续");
  ctx.run.Pause();
  ctx.recordTimer.SetPeriod(0);
  ctx.blinkTimer.SetPeriod(0);
  ctx.setTrayIcon(TrayImage::Paused, L"暂停中");
}

void ResumeRecording(RecordingContext& ctx) {
  ctx.setRecordCommandText(L"暂停", L"&F.暂停");
  ctx.run.Resume();
  ctx.blinkTimer.SetPeriod(700);
  ctx.recordTimer.SetPeriod(TimerPeriod(ctx.config));
}

// A hotkey tests the state when it runs, not when it was pressed.
void RunHotkeyCommand(RecordingContext& ctx, RunCommand command) {
  if (ctx.run.recordingState() == RecordingState::Idle) return;
  if (command == RunCommand::TogglePause)
    ToggleRecording(ctx);
  else
    StopRecording(ctx);
}

void QueueOrRunHotkey(RecordingContext& ctx, RunCommand command) {
  if (ctx.run.transitionRunning)
    ctx.run.queuedHotkeys.push_back(command);
  else
    RunHotkeyCommand(ctx, command);
}

// Ends a start or a stop, then runs the hotkeys that came meanwhile, in the
// order they came; a stop among them is a transition of its own.
void EndTransition(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  run.transitionRunning = false;
  while (!run.transitionRunning && !run.queuedHotkeys.empty()) {
    RunCommand next = run.queuedHotkeys.front();
    run.queuedHotkeys.erase(run.queuedHotkeys.begin());
    RunHotkeyCommand(ctx, next);
  }
}

void ApplyOnce(RecordingContext& ctx) {
  ctx.liveViewTimer.SetPeriod(0);
  ctx.engine.Release();
  PumpPendingMessages();
  // A change that came during the pump is read below.
  ctx.run.applyAgain = false;
  const CaptureConfig& c = ctx.config;
  if (!ctx.engine.Setup(c.bitDepth, c.rowStep, c.captureLayered != 0, c.accelerate != 0, c.quality, c.imageFormat))
    ShowMessage(u"无法录像，建议重新安装！", MessageIcon::Error, u"启动失败");
  if (ctx.liveViewChecked())
    ctx.liveViewTimer.SetPeriod(TimerPeriod(c));
  else
    RefreshView(ctx);
  ctx.saveSettings();
}

}  // namespace

void SetRecordTickCounters(RecordTickCounters* counters) { tickCounters = counters; }

void ToggleRecording(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  if (run.transitionRunning) return;
  if (run.recordingState() == RecordingState::Paused) {
    ResumeRecording(ctx);
  } else if (run.recordingState() == RecordingState::Idle && !ctx.recordTimer.running()) {
    run.transitionRunning = true;
    StartRecording(ctx);
    EndTransition(ctx);
  } else if (run.recordingState() == RecordingState::Recording) {
    PauseRecording(ctx);
  }
}

void StopRecording(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  if (run.recordingState() == RecordingState::Idle || run.transitionRunning) return;
  run.transitionRunning = true;
  ctx.setTrayIcon(TrayImage::Normal, ctx.mainTitle);
  ctx.recordTimer.SetPeriod(0);
  ctx.blinkTimer.SetPeriod(0);
  run.End();

  RecordingTrailer trailer;
  trailer.intervalMs = ctx.config.intervalMs;
  // A title edited into the settings file may hold a separator.
  trailer.playerTitle = PlayableTitle(ctx.config.playerTitle);
  trailer.screenSizeText = run.screenSizeText;
  trailer.elapsedMs = run.elapsedMs();
  trailer.keyFrame = run.keyFrame;
  auto image = PlayerImage();
  bool built = BuildRecordingFile(run.outputPath(), Bytes(image.begin(), image.end()), trailer);

  ctx.setRecordCommandText(L"开始录像", L"&F.开始录像");
  ctx.setRunCommandsEnabled(false);
  HWND window = ctx.mainWindow.hwnd();
  ShowWindow(window, SW_SHOW);
  CentreWindow(window);
  EndTransition(ctx);

  if (!built) {
    // The raw frames are still at the path; say so rather than report a
    // recording that does not exist.
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + Wide16(run.outputPath()), MessageIcon::Error);
    return;
  }
  if (!ctx.skipFinishedPrompt && ShowFinishedPrompt(window, run.outputPath(), run.elapsedMs())) {
    ctx.skipFinishedPrompt = true;
    StoreSkipFinishedPrompt(SettingsFilePath(), Win32SettingsFiles());
  }
}

void RecordTick(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  if (run.recordingState() != RecordingState::Recording || !run.outputFile()) return;
  LARGE_INTEGER started{};
  if (tickCounters) QueryPerformanceCounter(&started);
  Bytes frame;
  ctx.engine.CaptureDeltaFrame(frame);
  std::string_view sep = FrameSeparator();
  frame.insert(frame.end(), sep.begin(), sep.end());
  // One write per tick: a frame entry is never left half appended by us.
  DWORD written = 0;
  BOOL ok = WriteFile(run.outputFile(), frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr);
  bool complete = ok && written == frame.size();
  if (tickCounters) {
    LARGE_INTEGER ended{};
    QueryPerformanceCounter(&ended);
    tickCounters->startCounts.push_back(started.QuadPart);
    tickCounters->endCounts.push_back(ended.QuadPart);
    tickCounters->bytes.push_back(frame.size());
  }
  frame = Bytes();
  if (!complete && !run.writeFailureShown) {
    run.writeFailureShown = true;
    ShowMessage(u"无法写入录像文件：\r\n" + Wide16(run.outputPath()), MessageIcon::Error);
  }
  PumpPendingMessages();
}

void BlinkTick(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  ctx.setTrayIcon(run.trayBlinkPhase ? TrayImage::Blink : TrayImage::Normal, L"正在录像");
  run.trayBlinkPhase = !run.trayBlinkPhase;
}

void HotkeyTogglePause(RecordingContext& ctx) { QueueOrRunHotkey(ctx, RunCommand::TogglePause); }
void HotkeyStop(RecordingContext& ctx) { QueueOrRunHotkey(ctx, RunCommand::Stop); }

void ApplyCaptureConfig(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  // A second one inside the pump would set the engine up between this one's
  // Release and Setup, and this Setup would then fail on a ready engine.
  if (run.applyRunning) {
    run.applyAgain = true;
    return;
  }
  run.applyRunning = true;
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } running{run.applyRunning};
  do {
    ApplyOnce(ctx);
  } while (run.applyAgain);
}

void RefreshView(RecordingContext& ctx) {
  Bytes frame;
  ctx.engine.CaptureKeyFrame(frame);
  ctx.view.ShowFrame(frame);
}

}  // namespace korv
