#pragma once
// Keys of the player's windows: Space plays or pauses, Home goes back to the
// start, Left and Right step five seconds back or on.
#include <cstdint>

namespace korv {

struct PlayerKey {
  enum class Action {
    NotOurs,     // the window's default answer
    Nothing,     // ours, but nothing to do (Space held down)
    TogglePlay,
    ToStart,
    Step,        // by stepMs
  };
  Action action = Action::NotOurs;
  std::int64_t stepMs = 0;
};

// `key` is the virtual-key code and `flags` the lParam of WM_KEYDOWN: its
// repeat count multiplies a step, its previous-state bit ends a held Space.
PlayerKey PlayerKeyFor(std::uint32_t key, std::uint32_t flags);

}  // namespace korv
