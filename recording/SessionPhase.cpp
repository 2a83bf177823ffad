#include "recording/SessionPhase.h"

namespace korv {

const char* PhaseName(SessionPhase phase) {
  switch (phase) {
    case SessionPhase::Idle: return "Idle";
    case SessionPhase::Starting: return "Starting";
    case SessionPhase::Recording: return "Recording";
    case SessionPhase::Paused: return "Paused";
    case SessionPhase::Stopping: return "Stopping";
    case SessionPhase::Building: return "Building";
  }
  return "?";
}

bool PhaseTransitionAllowed(SessionPhase from, SessionPhase to) {
  using P = SessionPhase;
  switch (from) {
    case P::Idle: return to == P::Starting || to == P::Building;
    // Back to Idle when the dialog is cancelled or the file cannot be written.
    case P::Starting: return to == P::Recording || to == P::Idle;
    case P::Recording: return to == P::Paused || to == P::Stopping;
    case P::Paused: return to == P::Recording || to == P::Stopping;
    // Straight to Idle when a failed write keeps the stream raw.
    case P::Stopping: return to == P::Building || to == P::Idle;
    case P::Building: return to == P::Idle;
  }
  return false;
}

bool InTransition(SessionPhase phase) {
  return phase == SessionPhase::Starting || phase == SessionPhase::Stopping || phase == SessionPhase::Building;
}

Admission Admit(SessionPhase phase, SessionCommand command, std::uint8_t work) {
  const bool runs = phase == SessionPhase::Recording || phase == SessionPhase::Paused;
  const bool transition = InTransition(phase);
  switch (command) {
    case SessionCommand::Toggle: return transition ? Admission::Refuse : Admission::Run;
    case SessionCommand::Stop: return runs ? Admission::Run : Admission::Refuse;
    // A hotkey tests the state when it runs, not when it was pressed.
    case SessionCommand::Hotkey: return transition ? Admission::Queue : runs ? Admission::Run : Admission::Refuse;
    case SessionCommand::SessionEnd:
      return phase == SessionPhase::Building ? Admission::Wait : runs ? Admission::Run : Admission::Refuse;
    case SessionCommand::OfferUnfinished: return phase == SessionPhase::Idle ? Admission::Run : Admission::Refuse;
    // Closing now would pull the window from under the start, stop or build.
    case SessionCommand::Exit: return transition ? Admission::Queue : Admission::Run;
    case SessionCommand::Close: return transition ? Admission::Refuse : Admission::Run;
    // The next tick simply comes later.
    case SessionCommand::Tick:
      return phase == SessionPhase::Recording && !(work & kTickRunning) ? Admission::Run : Admission::Refuse;
    // A second one inside the first one's pump would set the engine up
    // between its Release and Setup.
    case SessionCommand::Apply: return work & kApplyRunning ? Admission::Again : Admission::Run;
  }
  return Admission::Refuse;
}

}  // namespace korv
