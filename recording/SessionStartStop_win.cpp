// Starting, pausing, resuming and stopping the run, and what a stop shows.
#include <windows.h>

#include <string>

#include "base/WideString.h"
#include "capture/CaptureEngine_win.h"
#include "format/PayloadLimit.h"
#include "format/RecordingFile.h"
#include "format/RunCompanion.h"
#include "format/Separators.h"
#include "framework/FileDialog_win.h"
#include "framework/MessageBox_win.h"
#include "framework/Timer_win.h"
#include "player/PlayerImage.h"
#include "recording/FinishRecording_win.h"
#include "recording/FinishedPrompt_win.h"
#include "recording/RecordingSession_win.h"
#include "recording/RunFiles_win.h"
#include "settings/RunStore.h"
#include "settings/SettingsCheck.h"

namespace korv {
namespace {

void CentreWindow(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  SetWindowPos(w, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

void RecordingSession::ToggleRecording() {
  if (Admit(phase_, SessionCommand::Toggle) != Admission::Run) return;
  if (run_.recordingState() == RecordingState::Paused) {
    ResumeRecording();
  } else if (run_.recordingState() == RecordingState::Idle && !host().timer(SessionTimer::Record).running()) {
    EnterPhase(SessionPhase::Starting);
    StartRecording();
    EndTransition(run_.recordingState() == RecordingState::Recording ? SessionPhase::Recording : SessionPhase::Idle);
  } else if (run_.recordingState() == RecordingState::Recording) {
    PauseRecording();
  }
}

void RecordingSession::StartRecording() {
  RecordingHost& h = host();
  h.timer(SessionTimer::LiveView).SetPeriod(0);
  h.UncheckLiveView();

  FileDialog& dialog = h.sharedFileDialog();
  dialog.filter = L"录像文件(EXE)|*.exe|所有程序(*.*)|*.*";
  dialog.defaultExt = L"exe";
  dialog.fileName = L"录像1";
  dialog.title = L"保存录像文件";
  if (!dialog.ShowSave(h.ownerWindow())) return;

  // Remembered before the output exists, so that a kill from here on leaves
  // nothing the next start would not look at: an empty output it removes, a
  // companion it offers to finish.
  if (!store_.RememberUnfinishedRun(dialog.path)) {
    ShowMessage(u"无法在设置文件中记下本次录像：如果录像意外中断，下次启动时将不会提示完成它。",
                MessageIcon::Exclamation);
  }
  // The file is opened before anything else changes, so that a path that
  // cannot be written leaves no half-made run behind.
  if (!run_.Open(dialog.path)) {
    store_.RememberUnfinishedRun(L"");
    ShowMessage(u"无法写入录像文件：\r\n" + ToU16(dialog.path), MessageIcon::Error);
    return;
  }
  if (options_.slowStartMs) Sleep(options_.slowStartMs);
  facts_ = RunFacts{};
  if (config_.intervalMs > 0) facts_.clock.emplace(config_.intervalMs);
  facts_.screenSizeText = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + std::string(FrameSeparator()) +
                          std::to_string(GetSystemMetrics(SM_CYSCREEN));
  h.SetRunCommandsEnabled(true);
  ShowWindow(h.ownerWindow(), SW_HIDE);
  if (options_.counters) options_.counters->hiddenCount = Counter();
  ApplyCaptureConfig();  // its view refresh takes the key frame
  run_.StartClock();
  if (facts_.keyFrame.empty()) engine_.CaptureKeyFrame(facts_.keyFrame);
  if (options_.counters) options_.counters->keyFrameCount = Counter();
  facts_.payloadOverhead = PayloadSizeBound(0, PlayableTitle(config_.playerTitle).size(),
                                            facts_.screenSizeText.size(), facts_.keyFrame.size());
  RunCompanion companion{config_.intervalMs, PlayableTitle(config_.playerTitle), facts_.screenSizeText,
                         facts_.keyFrame};
  // The recording's head goes after the companion, so that a kill before
  // the companion still leaves an empty output, which the next start removes.
  if (!WriteRunCompanion(run_.outputPath(), companion) || !run_.StartStream(PlayerImageBytes())) {
    run_.End();
    run_.Close();
    DeleteFileW(CompanionOf(run_.outputPath()).c_str());
    DeleteFileW(run_.outputPath().c_str());
    store_.RememberUnfinishedRun(L"");
    h.SetRunCommandsEnabled(false);
    ShowWindow(h.ownerWindow(), SW_SHOW);
    ShowMessage(u"无法写入录像文件：\r\n" + ToU16(run_.outputPath()), MessageIcon::Error);
    return;
  }
  h.timer(SessionTimer::Blink).SetPeriod(700);
  h.timer(SessionTimer::Record).SetPeriod(TimerPeriod());
  h.SetRecordCommandText(L"暂停", L"&F.暂停");
}

void RecordingSession::PauseRecording() {
  RecordingHost& h = host();
  h.SetRecordCommandText(L"继续", L"&F.继续");
  run_.Pause();
  EnterPhase(SessionPhase::Paused);
  h.timer(SessionTimer::Record).SetPeriod(0);
  h.timer(SessionTimer::Blink).SetPeriod(0);
  CloseTimeGap();
  h.SetTrayIcon(TrayImage::Paused, L"暂停中");
}

void RecordingSession::ResumeRecording() {
  RecordingHost& h = host();
  h.SetRecordCommandText(L"暂停", L"&F.暂停");
  run_.Resume();
  EnterPhase(SessionPhase::Recording);
  h.timer(SessionTimer::Blink).SetPeriod(700);
  h.timer(SessionTimer::Record).SetPeriod(TimerPeriod());
}

void RecordingSession::StopRecording() { EndRun(StopKind::Normal); }

bool RecordingSession::StopRecordingSilently() {
  switch (Admit(phase_, SessionCommand::SessionEnd)) {
    case Admission::Run: EndRun(StopKind::Silent); return false;
    case Admission::Wait:
      // A stop is waiting for its build: let it end, show nothing after it,
      // and exit once it has returned.
      if (!builder_.running()) return false;
      AdmitExit();
      builder_.Wait();
      facts_.silentStop = true;
      return true;
    default: return false;
  }
}

void RecordingSession::EndRun(StopKind kind) {
  if (Admit(phase_, SessionCommand::Stop) != Admission::Run) return;
  RecordingHost& h = host();
  EnterPhase(SessionPhase::Stopping);
  h.SetTrayIcon(TrayImage::Normal, h.idleTooltip());
  h.timer(SessionTimer::Record).SetPeriod(0);
  h.timer(SessionTimer::Blink).SetPeriod(0);
  // The last frames and the time since them: the file's records then cover
  // the recorded time that its trailer gives.
  CloseTimeGap();
  // A stop that comes after a failed append ends the run as that append would have.
  if (kind == StopKind::Normal && facts_.writeFailed) kind = StopKind::WriteFailed;
  if (kind == StopKind::Normal && facts_.limitReached) kind = StopKind::Limit;
  run_.End();

  bool built = false;
  if (kind != StopKind::WriteFailed) {
    EnterPhase(SessionPhase::Building);
    RecordingTrailer trailer;
    trailer.intervalMs = config_.intervalMs;
    // A title edited into the settings file may hold a separator.
    trailer.playerTitle = PlayableTitle(config_.playerTitle);
    trailer.screenSizeText = facts_.screenSizeText;
    trailer.elapsedMs = run_.elapsedMs();
    trailer.keyFrame = facts_.keyFrame;
    built = builder_.FinishRun(run_, run_.outputPath(), trailer, kind != StopKind::Silent, &buildRefusal_);
    if (built) store_.RememberUnfinishedRun(L"");
  }
  // Unfinished: the frames stay in the file for the next start or korvtool repair.
  run_.Close();

  h.SetRecordCommandText(L"开始录像", L"&F.开始录像");
  h.SetRunCommandsEnabled(false);
  HWND window = h.ownerWindow();
  ShowWindow(window, SW_SHOW);
  CentreWindow(window);
  EndTransition(SessionPhase::Idle);

  if (kind == StopKind::Silent || facts_.silentStop) return;
  ShowStopOutcome(kind, built);
}

void RecordingSession::ShowStopOutcome(StopKind kind, bool built) {
  const std::u16string path = ToU16(run_.outputPath());
  if (kind == StopKind::WriteFailed) {
    ShowMessage(u"无法写入录像文件：\r\n" + path + u"\r\n录像已停止，已录下的部分保留着，下次启动时可以完成它。",
                MessageIcon::Error);
    return;
  }
  if (!built) {
    // The raw frames are still at the path; say so rather than report a
    // recording that does not exist.
    const bool ruleRefused = buildRefusal_.containerPieces != 0;
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + path +
                    (ruleRefused ? u"\r\n" + BuildRefusalText(buildRefusal_) : u""),
                MessageIcon::Error);
    return;
  }
  if (kind == StopKind::Limit)
    ShowMessage(u"录像文件已达到大小上限（1 GB），录像已停止。\r\n" + path, MessageIcon::Exclamation);
  if (facts_.framesLost > 0)
    ShowMessage(u"录像期间磁盘空间不足，有 " + ToU16(std::to_wstring(facts_.framesLost)) + u" 帧未能写入：\r\n" + path,
                MessageIcon::Exclamation);
  OfferFinishedPrompt(run_.outputPath(), run_.elapsedMs());
}

void RecordingSession::OfferFinishedPrompt(const std::wstring& path, std::int32_t elapsedMs) {
  if (!skipFinishedPrompt_ && ShowFinishedPrompt(host().ownerWindow(), path, elapsedMs)) {
    skipFinishedPrompt_ = true;
    store_.StoreSkipFinishedPrompt();
  }
}

}  // namespace korv
