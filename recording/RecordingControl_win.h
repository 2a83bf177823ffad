#pragma once
// The recording run's commands: start, pause, resume and stop, the capture
// and blink ticks, and the commands that set the engine up outside a run.
// They work on the objects and callbacks of the context they are given.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/CaptureConfig.h"
#include "recording/RecordingRun_win.h"

namespace korv {

class CaptureEngine;
class FrameView;
class Window;
class WindowTimer;
struct FileDialog;

enum class TrayImage { Normal, Blink, Paused };

struct RecordingContext {
  CaptureEngine& engine;
  FrameView& view;
  const CaptureConfig& config;
  RecordingRun& run;
  // True suppresses the finished prompt; set when the prompt closes with its
  // "下次不再提示" box checked.
  bool& skipFinishedPrompt;
  // The main window: owner of the dialogs and the prompt, hidden while a run
  // exists. Its title is the tray's tooltip outside a run.
  Window& mainWindow;
  const wchar_t* mainTitle;
  // Shared with other commands; a run keeps its own copy of the path.
  FileDialog& fileDialog;
  WindowTimer& recordTimer;
  WindowTimer& blinkTimer;
  WindowTimer& liveViewTimer;
  // Toolbar item 0's caption and the text of its menu item.
  std::function<void(const wchar_t* caption, const wchar_t* menuText)> setRecordCommandText;
  // The stop command enabled and the presets disabled while a run exists,
  // the other way round otherwise.
  std::function<void(bool runExists)> setRunCommandsEnabled;
  // Whether "&S.动态浏览" is checked; unchecking it.
  std::function<bool()> liveViewChecked;
  std::function<void()> uncheckLiveView;
  std::function<void(TrayImage image, const wchar_t* tooltip)> setTrayIcon;
  // SaveSettings: the records written to the settings file.
  std::function<void()> saveSettings;
};

// Start when Idle (and the record timer stopped), pause when Recording,
// resume when Paused.
void ToggleRecording(RecordingContext& ctx);
// Ends the run and writes the recording file; nothing when Idle.
void StopRecording(RecordingContext& ctx);
// The hotkeys' commands: pause or resume, and stop, while a run exists.
// One that comes while a start or a stop runs (its dialog, its message
// pump) waits and runs when that ends. Neither ever starts a run.
void HotkeyTogglePause(RecordingContext& ctx);
void HotkeyStop(RecordingContext& ctx);
// The same for the session's end: the file is finished before this returns,
// and nothing is shown. During a stop that waits for its build, waits for it.
void StopRecordingSilently(RecordingContext& ctx);
// At start-up: when the last run was left unfinished (the recorder was
// killed, or its disk failed), offers to finish it now. No forgets it (korvtool
// repair can still finish it); a run that another recorder still writes is
// left alone.
void OfferUnfinishedRun(RecordingContext& ctx);
// At start-up: the temporary files of a build or a settings save that was
// killed before its replace.
void RemoveLeftoverTemporaries();
// Appends the frames encoded since the last tick, then queues this tick's
// frame for encoding. A tick never runs inside another one.
void RecordTick(RecordingContext& ctx);
void BlinkTick(RecordingContext& ctx);
// Sets the engine up anew from the configuration, brings the view up to
// date and saves the settings. Called again while it runs (through its
// message pump), it returns at once and the running one covers the change.
void ApplyCaptureConfig(RecordingContext& ctx);
// Shows a fresh key frame.
void RefreshView(RecordingContext& ctx);

// Filled by the recording commands while set (benchmarks, tests); null by
// default. Readings of the performance counter.
struct RecordTickCounters {
  // For each tick that queued a frame: at its start and once it is queued
  // (pending messages run after that).
  std::vector<std::int64_t> startCounts;
  std::vector<std::int64_t> endCounts;
  // The bytes of each entry appended to the file, in order.
  std::vector<std::size_t> bytes;
  // Ticks left out because the encoders were behind by the whole bound.
  std::size_t skippedTicks = 0;
  // Ticks running at once: now, and at most.
  int depth = 0;
  int maxDepth = 0;
  // When a start hid the main window, and when it had its key frame.
  std::int64_t hiddenCount = 0;
  std::int64_t keyFrameCount = 0;
};
void SetRecordTickCounters(RecordTickCounters* counters);

}  // namespace korv
