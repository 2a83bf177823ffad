#include "player/PlayerKey.h"

#include <algorithm>

namespace korv {
namespace {

// The virtual-key codes of Windows.
constexpr std::uint32_t kSpace = 0x20, kHome = 0x24, kLeft = 0x25, kRight = 0x27;
constexpr std::uint32_t kWasDown = 1u << 30;
constexpr std::int64_t kStepMs = 5000;

}  // namespace

PlayerKey PlayerKeyFor(std::uint32_t key, std::uint32_t flags) {
  using Action = PlayerKey::Action;
  // Held down, a key repeats; the count says how often since the last message.
  const std::int64_t repeats = std::max<std::uint32_t>(flags & 0xFFFF, 1);
  switch (key) {
    case kSpace: return {flags & kWasDown ? Action::Nothing : Action::TogglePlay};
    case kHome: return {Action::ToStart};
    case kLeft: return {Action::Step, -kStepMs * repeats};
    case kRight: return {Action::Step, kStepMs * repeats};
  }
  return {};
}

}  // namespace korv
