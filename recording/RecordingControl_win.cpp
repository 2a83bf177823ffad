#include "recording/RecordingControl_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/WideString.h"
#include "capture/CaptureEngine_win.h"
#include "format/PayloadLimit.h"
#include "format/RecordingFile.h"
#include "format/RunCompanion.h"
#include "format/Separators.h"
#include "framework/FileDialog_win.h"
#include "framework/MessageBox_win.h"
#include "framework/PumpWait_win.h"
#include "framework/Timer_win.h"
#include "framework/Window_win.h"
#include "player/PlayerImage.h"
#include "recording/FinishRecording_win.h"
#include "recording/FinishedPrompt_win.h"
#include "settings/SettingsCheck.h"
#include "recording/RecorderSeams_win.h"
#include "recording/RunFiles_win.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsStore.h"
#include "view/FrameView_win.h"

namespace korv {
namespace {

RecordTickCounters* tickCounters = nullptr;

// The stream goes to the disk this often; a power cut loses at most this much.
constexpr std::uint32_t kFlushPeriodMs = 2000;
// A full disk may get room again (a download deleted, a bin emptied): the run
// goes on without its frames for this long before it stops.
constexpr std::uint32_t kDiskFullGraceMs = 5000;

enum class StopKind {
  Normal,
  Silent,       // the session ends: no message, no prompt
  WriteFailed,  // the stream stays raw with its companion, to be finished later
  Limit,        // the next frame would have taken the payload to the format's limit
};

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

// Whether the output's disk seems to have room for `bytes` again; true
// when it cannot tell.
bool RoomFor(const std::wstring& output, std::uint64_t bytes) {
  std::wstring folder = output.substr(0, output.find_last_of(L"\\/") + 1);
  ULARGE_INTEGER free{};
  if (folder.empty() || !GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr)) return true;
  return free.QuadPart >= bytes;
}

enum class TickWrite { Written, Dropped, Failed, Limit };

// The write path: one entry, rolled back to the last whole entry when the
// write fails part-way, kept under the payload's limit, flushed when due.
TickWrite WriteEntry(RecordingContext& ctx, Bytes& entry) {
  RecordingRun& run = ctx.run;
  const std::uint32_t now = GetTickCount();
  const std::uint64_t limit =
      Seams().payloadLimit ? std::min(Seams().payloadLimit, kMaxPayloadSize) : kMaxPayloadSize;
  if (run.payloadOverhead + run.streamBytes() + entry.size() > limit) return TickWrite::Limit;
  switch (run.Append(entry)) {
    case AppendResult::Written:
      run.diskFullSinceMs = 0;
      run.FlushWhenDue(kFlushPeriodMs);
      return TickWrite::Written;
    case AppendResult::DiskFull:
      if (!run.diskFullSinceMs) run.diskFullSinceMs = now ? now : 1;
      ++run.framesLost;
      return TickWrite::Dropped;
    case AppendResult::Failed: break;
  }
  return TickWrite::Failed;
}

// The one place that appends a finished frame record: the record and its
// FrameSeparator in one entry, through the write path. Once the run must end
// (a failed write, the payload's limit) or while the disk is full, later
// records are dropped; the tick then ends the run or writes a whole screen.
void AppendRecord(RecordingContext& ctx, const Bytes& record) {
  RecordingRun& run = ctx.run;
  if (!run.outputFile() || run.writeFailed || run.limitReached) return;
  if (run.diskFullSinceMs) {
    ++run.framesLost;
    return;
  }
  std::string_view sep = FrameSeparator();
  Bytes entry;
  entry.reserve(record.size() + sep.size());
  entry.assign(record.begin(), record.end());
  entry.insert(entry.end(), sep.begin(), sep.end());
  if (tickCounters) tickCounters->bytes.push_back(entry.size());
  switch (WriteEntry(ctx, entry)) {
    case TickWrite::Failed: run.writeFailed = true; break;
    case TickWrite::Limit: run.limitReached = true; break;
    default: break;
  }
}

// Appends the frames the encoders have finished, in capture order; with
// `wait`, every frame in flight.
void AppendFinishedFrames(RecordingContext& ctx, bool wait) {
  ctx.engine.TakeQueuedFrames([&ctx](const Bytes& record) { AppendRecord(ctx, record); }, wait);
}

// During a full disk: the frames in flight were taken before the gap ends,
// so they are dropped with it; once there is room again a whole screen is
// written, so that the picture is right again after the lost frames.
void ResyncAfterDiskFull(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  AppendFinishedFrames(ctx, true);
  const std::uint32_t since = run.diskFullSinceMs;
  if (GetTickCount() - since >= kDiskFullGraceMs) {
    run.writeFailed = true;
    return;
  }
  // Still full: this tick's frame is queued and dropped like the others.
  if (!RoomFor(run.outputPath(), run.keyFrame.size() + 65536)) return;
  Bytes whole;
  ctx.engine.CaptureKeyFrame(whole);
  std::string_view sep = FrameSeparator();
  whole.insert(whole.end(), sep.begin(), sep.end());
  run.diskFullSinceMs = 0;
  switch (WriteEntry(ctx, whole)) {
    case TickWrite::Written: break;
    case TickWrite::Dropped:  // still full: the grace goes on; the whole screen was no tick's frame
      run.diskFullSinceMs = since;
      --run.framesLost;
      break;
    case TickWrite::Failed: run.writeFailed = true; break;
    case TickWrite::Limit: run.limitReached = true; break;
  }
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
    ShowMessage(u"无法写入录像文件：\r\n" + ToU16(dialog.path), MessageIcon::Error);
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
  if (run.keyFrame.empty()) ctx.engine.CaptureKeyFrame(run.keyFrame);
  if (tickCounters) tickCounters->keyFrameCount = Counter();
  run.payloadOverhead =
      PayloadSizeBound(0, PlayableTitle(ctx.config.playerTitle).size(), run.screenSizeText.size(), run.keyFrame.size());
  // Remembered before the companion exists, so that a companion is never
  // left that the next start would not look for.
  RememberUnfinishedRun(run.outputPath());
  RunCompanion companion{ctx.config.intervalMs, PlayableTitle(ctx.config.playerTitle), run.screenSizeText, run.keyFrame};
  if (!WriteRunCompanion(run.outputPath(), companion)) {
    run.End();
    DeleteFileW(run.outputPath().c_str());
    RememberUnfinishedRun(L"");
    ctx.setRunCommandsEnabled(false);
    ShowWindow(ctx.mainWindow.hwnd(), SW_SHOW);
    ShowMessage(u"无法写入录像文件：\r\n" + ToU16(run.outputPath()), MessageIcon::Error);
    return;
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

namespace {

void EndRun(RecordingContext& ctx, StopKind kind) {
  RecordingRun& run = ctx.run;
  if (run.recordingState() == RecordingState::Idle || run.transitionRunning) return;
  run.transitionRunning = true;
  ctx.setTrayIcon(TrayImage::Normal, ctx.mainTitle);
  ctx.recordTimer.SetPeriod(0);
  ctx.blinkTimer.SetPeriod(0);
  AppendFinishedFrames(ctx, true);
  // A stop that comes after a failed append ends the run as that append would have.
  if (kind == StopKind::Normal && run.writeFailed) kind = StopKind::WriteFailed;
  if (kind == StopKind::Normal && run.limitReached) kind = StopKind::Limit;
  run.End();

  bool built = false;
  if (kind != StopKind::WriteFailed) {
    RecordingTrailer trailer;
    trailer.intervalMs = ctx.config.intervalMs;
    // A title edited into the settings file may hold a separator.
    trailer.playerTitle = PlayableTitle(ctx.config.playerTitle);
    trailer.screenSizeText = run.screenSizeText;
    trailer.elapsedMs = run.elapsedMs();
    trailer.keyFrame = run.keyFrame;
    built = FinishRecordingFile(run.outputPath(), trailer, kind != StopKind::Silent);
    if (built) RememberUnfinishedRun(L"");
  }

  ctx.setRecordCommandText(L"开始录像", L"&F.开始录像");
  ctx.setRunCommandsEnabled(false);
  HWND window = ctx.mainWindow.hwnd();
  ShowWindow(window, SW_SHOW);
  CentreWindow(window);
  EndTransition(ctx);

  if (kind == StopKind::Silent || run.silentStop) return;
  const std::u16string path = ToU16(run.outputPath());
  if (kind == StopKind::WriteFailed) {
    ShowMessage(u"无法写入录像文件：\r\n" + path + u"\r\n录像已停止，已录下的部分保留着，下次启动时可以完成它。",
                MessageIcon::Error);
    return;
  }
  if (!built) {
    // The raw frames are still at the path; say so rather than report a
    // recording that does not exist.
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + path, MessageIcon::Error);
    return;
  }
  if (kind == StopKind::Limit)
    ShowMessage(u"录像文件已达到大小上限（1 GB），录像已停止。\r\n" + path, MessageIcon::Exclamation);
  if (run.framesLost > 0)
    ShowMessage(u"录像期间磁盘空间不足，有 " + ToU16(std::to_wstring(run.framesLost)) + u" 帧未能写入：\r\n" + path,
                MessageIcon::Exclamation);
  if (!ctx.skipFinishedPrompt && ShowFinishedPrompt(window, run.outputPath(), run.elapsedMs())) {
    ctx.skipFinishedPrompt = true;
    StoreSkipFinishedPrompt(SettingsFilePath(), RecorderSettingsFiles());
  }
}


}  // namespace

void StopRecording(RecordingContext& ctx) { EndRun(ctx, StopKind::Normal); }

void StopRecordingSilently(RecordingContext& ctx) {
  if (ctx.run.transitionRunning && FinishBuildRunning()) {
    // A stop is waiting for its build: let it end, and show nothing after.
    WaitForFinishBuild();
    ctx.run.silentStop = true;
    return;
  }
  EndRun(ctx, StopKind::Silent);
}

void RecordTick(RecordingContext& ctx) {
  RecordingRun& run = ctx.run;
  if (run.tickRunning) return;  // the next tick simply comes later
  if (run.recordingState() != RecordingState::Recording || !run.outputFile()) return;
  TickScope tick(run);
  const std::int64_t started = tickCounters ? Counter() : 0;
  if (run.diskFullSinceMs) ResyncAfterDiskFull(ctx);
  AppendFinishedFrames(ctx, false);
  if (run.writeFailed || run.limitReached) {
    EndRun(ctx, run.writeFailed ? StopKind::WriteFailed : StopKind::Limit);
    return;
  }
  // A message box of the append runs messages: the run may be paused or
  // stopped by now.
  if (run.recordingState() == RecordingState::Recording && run.outputFile()) {
    // With the encoders behind by the whole bound this tick is left out;
    // time keeps counting.
    const bool queued = ctx.engine.QueueDeltaFrame();
    // A run's first frame goes to the file at once rather than a tick later:
    // the file then shows that recording has begun.
    if (queued && run.streamBytes() == 0 && !run.diskFullSinceMs) AppendFinishedFrames(ctx, true);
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
  if (RunIsStarting(ctx.run)) {
    ctx.run.keyFrame = frame;
    if (tickCounters) tickCounters->keyFrameCount = Counter();
  }
  ctx.view.ShowFrame(frame);
}

}  // namespace korv
