/*
 * Keeps commands that arrive through a message pump from disturbing the one already running. Admit
 * decides from the phase, and for an apply also from work_, whether a command runs now or later.
 * Hotkeys and exits that must wait go into queued_; EndTransition runs the hotkeys once the phase
 * settles, while an exit stays there until TakeQueuedExit. SetHost has to come before any command
 * that reaches the window.
 */
#include "recording/RecordingSession_win.h"

#include <algorithm>

#include "base/Check.h"
#include "capture/CaptureEngine_win.h"
#include "framework/MessageBox_win.h"
#include "framework/PumpWait_win.h"
#include "framework/Timer_win.h"
#include "framework/Window_win.h"
#include "view/FrameView_win.h"

namespace korv {

RecordingSession::RecordingSession(CaptureEngine& engine, FrameView& view, const CaptureConfig& config,
                                   RunStore& store, const Options& options)
    : engine_(engine),
      view_(view),
      config_(config),
      store_(store),
      options_(options),
      builder_(options.slowBuildMs, options.slowReplaceMs, options.failStop) {}

void RecordingSession::SetHost(RecordingHost& host) { host_ = &host; }

RecordingHost& RecordingSession::host() const {
  KORV_CHECK(host_ != nullptr);
  return *host_;
}

void RecordingSession::EnterPhase(SessionPhase next) {
  KORV_CHECK(PhaseTransitionAllowed(phase_, next));
  phase_ = next;
}

// The queue is searched afresh each round, and a command is removed before it runs, because
// running it can start a transition that ends here again and changes queued_. With pause, stop,
// stop queued during a start, the run pauses, then ends, and the second stop finds Idle and does
// nothing.
void RecordingSession::EndTransition(SessionPhase settled) {
  EnterPhase(settled);
  // An exit stays queued until the command that ran the transition returns.
  for (;;) {
    if (InTransition(phase_)) return;
    const auto next = std::find_if(queued_.begin(), queued_.end(), [](Queued q) { return q != Queued::Exit; });
    if (next == queued_.end()) return;
    const Queued command = *next;
    queued_.erase(next);
    RunHotkeyCommand(command);
  }
}

// A hotkey tests the state when it runs, not when it was pressed.
void RecordingSession::RunHotkeyCommand(Queued command) {
  // Without this test a pause key that waited for a stop would start a new run, as ToggleRecording
  // does when Idle.
  if (run_.recordingState() == RecordingState::Idle) return;
  if (command == Queued::TogglePause)
    ToggleRecording();
  else
    StopRecording();
}

void RecordingSession::QueueOrRunHotkey(Queued command) {
  switch (Admit(phase_, SessionCommand::Hotkey)) {
    case Admission::Queue: queued_.push_back(command); break;
    case Admission::Run: RunHotkeyCommand(command); break;
    default: break;
  }
}

void RecordingSession::HotkeyTogglePause() { QueueOrRunHotkey(Queued::TogglePause); }
void RecordingSession::HotkeyStop() { QueueOrRunHotkey(Queued::Stop); }

std::size_t RecordingSession::queuedHotkeys() const {
  return static_cast<std::size_t>(
      std::count_if(queued_.begin(), queued_.end(), [](Queued q) { return q != Queued::Exit; }));
}

bool RecordingSession::AdmitExit() {
  if (Admit(phase_, SessionCommand::Exit) == Admission::Run) return true;
  // Repeated requests leave one exit in the queue, so TakeQueuedExit gives it back once.
  if (std::find(queued_.begin(), queued_.end(), Queued::Exit) == queued_.end()) queued_.push_back(Queued::Exit);
  return false;
}

bool RecordingSession::TakeQueuedExit() {
  if (InTransition(phase_)) return false;
  const auto exit = std::find(queued_.begin(), queued_.end(), Queued::Exit);
  if (exit == queued_.end()) return false;
  queued_.erase(exit);
  return true;
}

bool RecordingSession::MayClose() const { return Admit(phase_, SessionCommand::Close) == Admission::Run; }

void RecordingSession::SetStateForTests(RecordingState state) {
  run_.SetStateForTests(state);
  phase_ = state == RecordingState::Recording ? SessionPhase::Recording
           : state == RecordingState::Paused  ? SessionPhase::Paused
                                              : SessionPhase::Idle;
}

// A negative interval must not reach the cast: -1 would become a period of 4294967295 ms.
UINT RecordingSession::TimerPeriod() const { return config_.intervalMs > 0 ? static_cast<UINT>(config_.intervalMs) : 0; }

std::int64_t RecordingSession::Counter() const {
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

void RecordingSession::BlinkTick() {
  host().SetTrayIcon(trayBlinkPhase_ ? TrayImage::Blink : TrayImage::Normal, L"正在录像");
  trayBlinkPhase_ = !trayBlinkPhase_;
}

// A nested call only sets kApplyAgain. ApplyOnce clears that bit after its pump, before reading
// the configuration, so calls during the pump cost no extra pass; one or several after it cost a
// single further pass.
void RecordingSession::ApplyCaptureConfig() {
  if (Admit(phase_, SessionCommand::Apply, work_) == Admission::Again) {
    work_ |= kApplyAgain;
    return;
  }
  work_ |= kApplyRunning;
  struct Running {
    std::uint8_t& work;
    // Clears the bits on an exception too, or later calls would take an apply to be running still.
    // Other work bits are kept.
    ~Running() { work &= static_cast<std::uint8_t>(~(kApplyRunning | kApplyAgain)); }
  } running{work_};
  do {
    ApplyOnce();
  } while (work_ & kApplyAgain);
}

void RecordingSession::ApplyOnce() {
  RecordingHost& h = host();
  // Set to 0 before the engine is released and messages are pumped; the period comes back only
  // after Setup.
  h.timer(SessionTimer::LiveView).SetPeriod(0);
  engine_.Release();
  PumpPendingMessages();
  // A change that came during the pump is read below.
  work_ &= static_cast<std::uint8_t>(~kApplyAgain);
  const CaptureConfig& c = config_;
  // A failed setup is reported but does not end the pass: the view is still handled and the
  // settings are saved.
  if (!engine_.Setup(c.bitDepth, c.rowStep, c.captureLayered != 0, c.accelerate != 0, c.quality, c.imageFormat))
    ShowMessage(u"无法录像，建议重新安装！", MessageIcon::Error, u"启动失败");
  engine_.SetHighlights(HighlightOptions{c.highlightPointer != 0, c.showClicks != 0});
  if (h.LiveViewChecked())
    h.timer(SessionTimer::LiveView).SetPeriod(TimerPeriod());
  else
    RefreshView();
  h.SaveSettings();
}

// A starting run takes the view's key frame as its own: one capture, and the
// recording's first frame comes right after the window hides.
bool RecordingSession::RunIsStarting() const {
  // Both tests are needed: the phase alone would also cover the part of a start before Open has
  // made the run.
  return phase_ == SessionPhase::Starting && run_.recordingState() == RecordingState::Recording;
}

void RecordingSession::RefreshView() {
  Bytes frame;
  engine_.CaptureKeyFrame(frame);
  if (RunIsStarting()) {
    // Copied, not moved, since the view still shows the frame below.
    facts_.keyFrame = frame;
    if (options_.counters) options_.counters->keyFrameCount = Counter();
  }
  view_.ShowFrame(frame);
}

}  // namespace korv
