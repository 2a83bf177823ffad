#include "player/PlaySpeed_win.h"

namespace korv {

void PlaySpeed::SlowDownFromMenu() {
  SpeedButtons s = Read();
  MenuSlowDown(s);
  Write(s);
}

void PlaySpeed::SpeedUpFromMenu() {
  SpeedButtons s = Read();
  MenuSpeedUp(s);
  Write(s);
}

void PlaySpeed::FromToolbar(bool slowButton) {
  SpeedButtons s = Read();
  ToolbarSpeedClick(s, slowButton, slowButton ? s.slow : s.fast);
  Write(s);
}

SpeedButtons PlaySpeed::Read() const {
  SpeedButtons s;
  control_.ReadSpeedChecks(s);
  s.delta = delta_;
  return s;
}

void PlaySpeed::Write(const SpeedButtons& s) {
  control_.WriteSpeedChecks(s);
  delta_ = s.delta;
}

}  // namespace korv
