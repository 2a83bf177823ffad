#include "recording/RecordingControl_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/CaptureEngine_win.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "framework/FileDialog_win.h"
#include "framework/MessageBox_win.h"
#include "framework/Timer_win.h"
#include "framework/Window_win.h"
#include "player/PlayerImage.h"
#include "recording/FinishedPrompt_win.h"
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

std::int64_t Counter() {
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

// The one place that appends to the run's file: a frame record and its
// FrameSeparator in one write, so that an entry is never left half appended
// by us. An empty record (the engine gave none) appends FrameSeparator alone.
void AppendRecord(RecordingContext& ctx, const Bytes& record) {
  RecordingRun& run = ctx.run;
  if (!run.outputFile()) return;
  std::string_view sep = FrameSeparator();
  Bytes entry;
  entry.reserve(record.size() + sep.size());
  entry.assign(record.begin(), record.end());
  entry.insert(entry.end(), sep.begin(), sep.end());
  DWORD written = 0;
  BOOL ok = WriteFile(run.outputFile(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
  const bool complete = ok && written == entry.size();
  if (tickCounters) tickCounters->bytes.push_back(entry.size());
  if (!complete && !run.writeFailureShown) {
    run.writeFailureShown = true;
    ShowMessage(u"无法写入录像文件：\r\n" + Wide16(run.outputPath()), MessageIcon::Error);
  }
}

// Appends the frames the encoders have finished, in capture order; with
// `wait`, every frame in flight.
void AppendFinishedFrames(RecordingContext& ctx, bool wait) {
  ctx.engine.TakeQueuedFrames([&ctx](const Bytes& record) { AppendRecord(ctx, record); }, wait);
}

// A starting run takes the view's key frame as its own: one capture, and the
// recording's first frame comes right after the window hides.
bool RunIsStarting(const RecordingRun& run) {
  return run.transitionRunning && run.recordingState() == RecordingState::Recording;
}

// Marks a tick as running for its whole length, so that a timer message
// dispatched inside it (by its message pump or a message box) cannot start
// another one.
class TickScope {
 public:
  explicit TickScope(RecordingRun& run) : run_(run) {
    run_.tickRunning = true;
    if (tickCounters) tickCounters->maxDepth = std::max(tickCounters->maxDepth, ++tickCounters->depth);
  }
  ~TickScope() {
    if (tickCounters) --tickCounters->depth;
    run_.tickRunning = false;
  }
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;

 private:
  RecordingRun& run_;
};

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
  if (tickCounters) tickCounters->hiddenCount = Counter();
  run.keyFrame.clear();
  ApplyCaptureConfig(ctx);  // its view refresh takes the key frame
  run.StartClock();
  if (run.keyFrame.empty()) {
    ctx.engine.CaptureKeyFrame(run.keyFrame);
    if (tickCounters) tickCounters->keyFrameCount = Counter();
  }
  ctx.blinkTimer.SetPeriod(700);
  ctx.recordTimer.SetPeriod(TimerPeriod(ctx.config));
  ctx.setRecordCommandText(L"暂停", L"&F.暂停");
}

void PauseRecording(RecordingContext& ctx) {
  ctx.setRecordCommandText(L"继续", L"&F.继续");
  ctx.run.Pause();
  ctx.recordTimer.SetPeriod(0);
  ctx.blinkTimer.SetPeriod(0);
  AppendFinishedFrames(ctx, true);
  ctx.setTrayIcon(TrayImage::Paused, L"暂停中");
}

void ResumeRecording(RecordingContext& ctx) {
  ctx.setRecordCommandText(L"暂停", L"&F.暂停");
  ctx.run.Resume();
  ctx.blinkTimer.SetPeriod(700);
  ctx.recordTimer.SetPeriod(TimerPeriod(ctx.config));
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
    run.transitionRunning = false;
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
  AppendFinishedFrames(ctx, true);
  run.End();

  RecordingTrailer trailer;
  trailer.intervalMs = ctx.config.intervalMs;
  trailer.playerTitle = ctx.config.playerTitle;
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
  run.transitionRunning = false;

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
  if (run.tickRunning) return;  // the next tick simply comes later
  if (run.recordingState() != RecordingState::Recording || !run.outputFile()) return;
  TickScope tick(run);
  const std::int64_t started = tickCounters ? Counter() : 0;
  AppendFinishedFrames(ctx, false);
  // A message box of the append runs messages: the run may be paused or
  // stopped by now.
  if (run.recordingState() == RecordingState::Recording && run.outputFile()) {
    // With the encoders behind by the whole bound this tick is left out;
    // time keeps counting.
    const bool queued = ctx.engine.QueueDeltaFrame();
    if (tickCounters) {
      if (queued) {
        tickCounters->startCounts.push_back(started);
        tickCounters->endCounts.push_back(Counter());
      } else {
        ++tickCounters->skippedTicks;
      }
    }
  }
  PumpPendingMessages();
}

void BlinkTick(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  ctx.setTrayIcon(run.trayBlinkPhase ? TrayImage::Blink : TrayImage::Normal, L"正在录像");
  run.trayBlinkPhase = !run.trayBlinkPhase;
}

void ApplyCaptureConfig(RecordingContext& ctx) {
  ctx.liveViewTimer.SetPeriod(0);
  ctx.engine.Release();
  PumpPendingMessages();
  const CaptureConfig& c = ctx.config;
  if (!ctx.engine.Setup(c.bitDepth, c.rowStep, c.captureLayered != 0, c.accelerate != 0, c.quality, c.imageFormat))
    ShowMessage(u"无法录像，建议重新安装！", MessageIcon::Error, u"启动失败");
  if (ctx.liveViewChecked())
    ctx.liveViewTimer.SetPeriod(TimerPeriod(c));
  else
    RefreshView(ctx);
  ctx.saveSettings();
}

void RefreshView(RecordingContext& ctx) {
  Bytes frame;
  ctx.engine.CaptureKeyFrame(frame);
  if (RunIsStarting(ctx.run)) {
    ctx.run.keyFrame = frame;
    if (tickCounters) tickCounters->keyFrameCount = Counter();
  }
  ctx.view.ShowFrame(frame);
}

}  // namespace korv
