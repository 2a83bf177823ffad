#pragma once
// The play speed: the delay that the speed buttons of the control window and
// the speed items of the menu add to every frame's wait.
#include <atomic>
#include <cstdint>

#include "player/ControlWindow_win.h"
#include "player/PlaybackMath.h"

namespace korv {

class PlaySpeed {
 public:
  // The buttons of `control`, which outlives this, hold the check states.
  explicit PlaySpeed(ControlWindow& control) : control_(control) {}

  void SlowDownFromMenu();
  void SpeedUpFromMenu();
  // After the click has flipped the button.
  void FromToolbar(bool slowButton);
  SpeedButtons Read() const;
  // Written by the GUI thread and read by the play thread.
  const std::atomic<std::int32_t>& delta() const { return delta_; }

 private:
  void Write(const SpeedButtons& s);

  ControlWindow& control_;
  std::atomic<std::int32_t> delta_{0};
};

}  // namespace korv
