#include "settings/HotkeyRegistry.h"

#include <utility>

namespace korv {
namespace {

constexpr std::int32_t kCtrl = 17;   // VK_CONTROL
constexpr std::int32_t kShift = 16;  // VK_SHIFT
constexpr std::int32_t kAlt = 18;    // VK_MENU

// With mustHit false the key may read anything but kKeyHit, so a modifier that is merely held
// (0x8000) counts as absent.
struct ModifierTest {
  std::int32_t key;
  bool mustHit;
};

// After the main key, the modifiers in the order they are queried per mask.
constexpr ModifierTest kRows[8][3] = {
    {{kCtrl, false}, {kShift, false}, {kAlt, false}},  // 0
    {{kCtrl, true}, {kShift, false}, {kAlt, false}},   // 1 Ctrl
    {{kShift, true}, {kCtrl, false}, {kAlt, false}},   // 2 Shift
    {{kCtrl, true}, {kShift, true}, {kAlt, false}},    // 3 Ctrl+Shift
    {{kAlt, true}, {kShift, false}, {kCtrl, false}},   // 4 Alt
    {{kCtrl, true}, {kAlt, true}, {kShift, false}},    // 5 Ctrl+Alt
    {{kAlt, true}, {kShift, true}, {kCtrl, false}},    // 6 Shift+Alt
    {{kCtrl, true}, {kAlt, true}, {kShift, true}},     // 7 Ctrl+Shift+Alt
};

}  // namespace

bool CheckHotkey(const HotkeyRegistration& registration, const KeyStateQuery& keyState) {
  if (registration.modifiers < 0 || registration.modifiers > 7 || !keyState) return false;
  if (!IsFreshPress(keyState(registration.key))) return false;
  for (const ModifierTest& t : kRows[registration.modifiers]) {
    if (IsFreshPress(keyState(t.key)) != t.mustHit) return false;
  }
  if (registration.action) registration.action(registration.argument);
  return true;
}

HotkeyRegistry::HotkeyRegistry(KeyStateQuery keyState, std::function<bool()> startTimer,
                               std::function<void()> yield)
    : keyState_(std::move(keyState)), startTimer_(std::move(startTimer)), yield_(std::move(yield)) {}

std::int32_t HotkeyRegistry::AddHotkey(HotkeyAction action, std::int32_t key,
                                       std::int32_t modifiers, Text argument) {
  if (!timerRunning_ && startTimer_) timerRunning_ = startTimer_();
  for (const HotkeyRegistration& r : registry_) {
    if (r.key == key && r.modifiers == modifiers) return 0;
  }
  // Bumped after the duplicate scan: a refused registration leaves the list unchanged and must not
  // end a running poll.
  ++generation_;
  HotkeyRegistration r;
  r.action = std::move(action);
  r.key = key;
  r.modifiers = modifiers;
  r.id = ++nextHotkeyId_;
  r.argument = std::move(argument);
  registry_.push_back(std::move(r));
  return registry_.back().id;
}

void HotkeyRegistry::ClearHotkeys() {
  ++generation_;
  registry_.clear();
  nextHotkeyId_ = 0;
}

void HotkeyRegistry::PollHotkeys() {
  const std::uint64_t generation = generation_;
  for (std::size_t i = 0; i < registry_.size(); ++i) {
    // A copy: the action may run a modal loop in which the list changes.
    HotkeyRegistration r = registry_[i];
    CheckHotkey(r, keyState_);
    // Checked before the next index is used, because i would otherwise go on counting through a
    // different list.
    if (generation_ != generation) return;
    if (yield_) yield_();
  }
}

}  // namespace korv
