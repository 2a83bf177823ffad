#pragma once
// The recording session: the one run and its phase, the worker that builds
// its file, the hotkeys that wait for a start or a stop, and the commands
// that work on them. Every command passes one guard against the phase
// (SessionPhase.h), since any of them can arrive through the message pump of
// another. The window that hosts the session is given as a RecordingHost.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "capture/CaptureConfig.h"
#include "recording/FinishRecording_win.h"
#include "recording/RecordTickCounters.h"
#include "recording/RecordingHost_win.h"
#include "recording/RecordingRun_win.h"
#include "recording/SessionPhase.h"
#include "recording/TickClock.h"

namespace korv {

class CaptureEngine;
class FrameView;
class RunStore;

class RecordingSession {
 public:
  // Seams that tests give to reach rare moments, and counters for benchmarks;
  // the defaults run everything as shipped.
  struct Options {
    std::uint64_t payloadLimit = 0;          // 0: the format's own limit; else the lower of the two
    std::uint32_t slowBuildMs = 0;           // sleep before the compressed stream is finished
    std::uint32_t slowReplaceMs = 0;         // sleep before the final replace and again after it
    std::uint32_t slowStartMs = 0;           // sleep after the output is created, before the companion
    std::uint32_t stallTickMs = 0;           // the tick that brings a run to 5 records sleeps (a stalled process)
    bool failStop = false;                   // the stop's build fails at its end
    RecordTickCounters* counters = nullptr;  // filled while the session lives when given
  };

  RecordingSession(CaptureEngine& engine, FrameView& view, const CaptureConfig& config, RunStore& store,
                   const Options& options);
  RecordingSession(const RecordingSession&) = delete;
  RecordingSession& operator=(const RecordingSession&) = delete;

  // The window the commands work on from now; it outlives every command
  // started through it.
  void SetHost(RecordingHost& host);

  // Start when Idle (and the record timer stopped), pause when Recording,
  // resume when Paused.
  void ToggleRecording();
  // Ends the run and writes the recording file; nothing when Idle.
  void StopRecording();
  // The hotkeys' commands: pause or resume, and stop, while a run exists.
  // One that comes while a start, a stop or a build runs waits and runs when
  // that ends. Neither ever starts a run.
  void HotkeyTogglePause();
  void HotkeyStop();
  // The same for the session's end: the file is finished before this returns,
  // and nothing is shown. During a stop that waits for its build, waits for
  // it and queues the exit for its end: true then.
  bool StopRecordingSilently();
  // At start-up: when the last run was left unfinished (the recorder was
  // killed, or its disk failed), offers to finish it now. No forgets it
  // (korvtool repair can still finish it); a run that another recorder still
  // writes is left alone.
  void OfferUnfinishedRun();
  // At start-up: the temporary files of a build or a settings save that was
  // killed before its replace.
  void RemoveLeftoverTemporaries();
  // Appends the frames encoded since the last tick, then queues this tick's
  // frame for encoding. A tick never runs inside another one.
  void RecordTick();
  void BlinkTick();
  // Sets the engine up anew from the configuration, brings the view up to
  // date and saves the settings. Called again while it runs (through its
  // message pump), it returns at once and the running one covers the change.
  void ApplyCaptureConfig();
  // Shows a fresh key frame.
  void RefreshView();

  // An exit is refused (false) and queued while a start, a stop or a build
  // runs; TakeQueuedExit gives it back once that has ended.
  bool AdmitExit();
  bool TakeQueuedExit();
  // Whether the main window may close now; not during a start, stop or build.
  bool MayClose() const;

  SessionPhase phase() const { return phase_; }
  RecordingState recordingState() const { return run_.recordingState(); }
  // The run's file, null while no run exists, and what it has written.
  HANDLE outputFile() const { return run_.outputFile(); }
  const std::wstring& outputPath() const { return run_.outputPath(); }
  std::uint64_t streamBytes() const { return run_.streamBytes(); }
  // Recorded time of the current (or last) run, pauses left out.
  std::int32_t elapsedMs() const { return run_.elapsedMs(); }
  // Screen width, FrameSeparator, screen height; built when a run starts.
  const Text& screenSizeText() const { return facts_.screenSizeText; }
  // The full-screen frame taken when the current run started.
  const Bytes& keyFrame() const { return facts_.keyFrame; }
  // Ticks whose frame could not be written because the disk was full.
  std::uint32_t framesLost() const { return facts_.framesLost; }
  std::size_t queuedHotkeys() const;
  bool buildRunning() const { return builder_.running(); }

  // True suppresses the finished prompt: loaded with the settings, and set
  // when the prompt closes with its "下次不再提示" box checked.
  bool skipFinishedPrompt() const { return skipFinishedPrompt_; }
  void SetSkipFinishedPrompt(bool skip) { skipFinishedPrompt_ = skip; }

  // A state without a file, for tests of what the main window does while a
  // run exists; the phase follows it (Idle, Recording or Paused).
  void SetStateForTests(RecordingState state);

 private:
  enum class Queued { TogglePause, Stop, Exit };
  enum class StopKind {
    Normal,
    Silent,       // the session ends: no message, no prompt
    WriteFailed,  // the stream stays raw with its companion, to be finished later
    Limit,        // the next frame would have taken the payload to the format's limit
  };
  enum class TickWrite;
  class TickScope;

  // What a run learns while it lasts; made anew when a run starts.
  struct RunFacts {
    Text screenSizeText;
    Bytes keyFrame;
    // The payload's bytes besides the frame stream, at most (PayloadSizeBound
    // of an empty stream); set when the key frame is taken.
    std::uint64_t payloadOverhead = 0;
    // Ticks whose frame could not be written because the disk was full, and
    // the uptime at which the current run of such ticks began (0: none now).
    std::uint32_t framesLost = 0;
    std::uint32_t diskFullSinceMs = 0;
    // Records the clock counted that a full disk kept out of the file since
    // the last whole screen; written as records of no change before the next.
    std::uint32_t recordsDropped = 0;
    // Set by an append that the run cannot survive: a failed write, or a
    // frame that would take the payload past the format's limit. Later frames
    // are dropped and the run ends at the next chance.
    bool writeFailed = false;
    bool limitReached = false;
    // Set when the session ends during a stop: the stop then shows nothing.
    bool silentStop = false;
    bool stalled = false;  // Options::stallTickMs has slept
    // The records handed to the stream against the recorded time; none when
    // the interval gives no ticks.
    std::optional<TickClock> clock;
  };

  RecordingHost& host() const;
  // Every change of phase goes through here and is checked against the table.
  void EnterPhase(SessionPhase next);
  // Leaves a start, a stop or a build for `settled`, then runs the hotkeys
  // that came meanwhile, in the order they came; a stop among them is a
  // transition of its own.
  void EndTransition(SessionPhase settled);
  void QueueOrRunHotkey(Queued command);
  void RunHotkeyCommand(Queued command);

  // SessionStartStop_win.cpp
  void StartRecording();
  void PauseRecording();
  void ResumeRecording();
  void EndRun(StopKind kind);
  void ShowStopOutcome(StopKind kind, bool built);
  void OfferFinishedPrompt(const std::wstring& path, std::int32_t elapsedMs);

  // UnfinishedRun_win.cpp. A remembered run that needs no question (no
  // companion, already finished, or another recorder's): true once settled.
  bool SettleUnfinishedWithoutAsking(const std::wstring& path);
  void FinishUnfinishedRun(const std::wstring& path);

  // SessionTicks_win.cpp
  TickWrite WriteEntry(Bytes& entry);
  void AppendRecord(const Bytes& record);
  void AppendFinishedFrames(bool wait);
  bool ResyncAfterDiskFull();
  // The current run's recorded time so far, pauses left out.
  std::int64_t RecordedMs() const;
  // Queues behind the frames in flight the records of no change that the
  // recorded time is owed, before this tick's frame when `withFrame`.
  void QueueOwedRecords(std::int64_t recordedMs, bool withFrame);
  // At a pause or a stop: the time since the last tick is queued too, and
  // every record reaches the file.
  void CloseTimeGap();

  bool RunIsStarting() const;
  void ApplyOnce();
  // The capture interval as a timer's period.
  UINT TimerPeriod() const;
  std::int64_t Counter() const;

  CaptureEngine& engine_;
  FrameView& view_;
  const CaptureConfig& config_;
  RunStore& store_;
  const Options options_;
  RecordingHost* host_ = nullptr;
  BuildWorker builder_;
  RecordingRun run_;
  RunFacts facts_;
  // The validity rule's counts when it refused the last stop's file.
  RecordingCheck buildRefusal_;
  SessionPhase phase_ = SessionPhase::Idle;
  // SessionWork bits: a tick or an apply under way, and an apply that came
  // during it.
  std::uint8_t work_ = kNoWork;
  // Hotkey commands and an exit that came during a start, a stop or a build.
  std::vector<Queued> queued_;
  // Which tray icon the next blink shows; not reset between runs.
  bool trayBlinkPhase_ = false;
  bool skipFinishedPrompt_ = false;
};

}  // namespace korv
