#pragma once
#include <cstdint>

namespace korv {

// A virtual-key code and a modifier mask: 1 Ctrl, 2 Shift, 4 Alt.
struct HotkeySpec {
  std::int32_t key = 0;
  std::int32_t modifiers = 0;
};

struct HotkeySettings {
  HotkeySpec startPause;
  HotkeySpec stop;
};

}  // namespace korv
