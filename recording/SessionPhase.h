#pragma once
// The phase of the recording session and the one guard that every command
// passes. A command can arrive through any message pump a running one opens
// (a file dialog, a message box, the build's wait, a tick's pump), so each is
// taken, queued or refused against the phase and the work under way.
#include <cstdint>

namespace korv {

enum class SessionPhase : std::uint8_t {
  Idle,       // no run; the view and the settings are free
  Starting,   // from the file dialog until the run records
  Recording,
  Paused,
  Stopping,   // the last frames go to the file and the run ends
  Building,   // a recording file is finished: a stop's, or an unfinished run's (its question too)
};
inline constexpr int kSessionPhaseCount = 6;

const char* PhaseName(SessionPhase phase);

// Whether the session may go from one phase to the other; every change of
// phase is checked against it.
bool PhaseTransitionAllowed(SessionPhase from, SessionPhase to);

enum class SessionCommand : std::uint8_t {
  Toggle,       // start, pause or resume
  Stop,
  Hotkey,       // the pause and stop keys: neither ever starts a run
  SessionEnd,   // the session ends: stop silently
  OfferUnfinished,
  Exit,
  Close,        // the main window's close box
  Tick,         // the capture tick
  Apply,        // setting the engine up from the configuration
};

// The work that may be under way inside a phase, as a set of bits.
enum SessionWork : std::uint8_t {
  kNoWork = 0,
  kTickRunning = 1,
  kApplyRunning = 2,
  kApplyAgain = 4,  // an apply came during the one under way
};

enum class Admission : std::uint8_t {
  Run,
  Queue,   // run once the start, stop or build under way has ended
  Refuse,  // nothing happens
  Again,   // the apply under way sets up once more
  Wait,    // the session's end: wait for the build under way
};

Admission Admit(SessionPhase phase, SessionCommand command, std::uint8_t work = kNoWork);

// A start, a stop or a build is between its first and its last step.
bool InTransition(SessionPhase phase);

}  // namespace korv
