#include "settings/HotkeyRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace korv {
namespace {

constexpr int kCtrl = 17, kShift = 16, kAlt = 18, kF9 = 120, kF10 = 121;

// The asynchronous key state as the system keeps it: bit 15 while down, bit 0
// from a press until the next query of that key. Every query is logged.
class ScriptedKeys {
 public:
  // Sets both bits, so the next query reads 0x8001. Pressing a key that is already down makes it
  // fresh again.
  void Press(int vk) { keys_[vk] = {true, true}; }
  // Leaves the fresh bit alone: a key pressed and released between two queries reads 0x0001, which
  // is not kKeyHit.
  void Release(int vk) { keys_[vk].down = false; }
  std::int16_t Query(int vk) {
    log.push_back(vk);
    Key& k = keys_[vk];
    // Down and fresh give 0x8001, which is -32767 as a signed 16-bit value and equals kKeyHit;
    // down alone gives 0x8000, or -32768.
    std::uint16_t v = (k.down ? 0x8000 : 0) | (k.fresh ? 1 : 0);
    k.fresh = false;
    return static_cast<std::int16_t>(v);
  }
  // The returned function keeps a pointer to this object, so the object must outlive each registry
  // or check that uses it.
  KeyStateQuery Source() {
    return [this](std::int32_t vk) { return Query(vk); };
  }
  std::vector<int> log;

 private:
  struct Key {
    bool down = false;
    bool fresh = false;
  };
  std::map<int, Key> keys_;
};

// The registry comes last because its initializer uses the members above it. Its callbacks and
// those from Action hold this fixture's address, so a fixture must stay where it was built.
struct Fixture {
  ScriptedKeys keys;
  int timers = 0;
  int yields = 0;
  std::vector<std::string> fired;
  HotkeyRegistry registry{keys.Source(), [this] { ++timers; return true; }, [this] { ++yields; }};
  HotkeyAction Action(std::string name) {
    return [this, name](const Text&) { fired.push_back(name); };
  }
};

struct RowCase {
  int modifiers;
  std::vector<int> order;  // queries after the key, in order
};

TEST(CheckHotkey, EveryModifierRowQueriesInOrderAndFiresOnFreshPresses) {
  // The expected orders are written out here again, so a change to the order in the production
  // table makes this test fail.
  const RowCase rows[] = {
      {0, {kCtrl, kShift, kAlt}}, {1, {kCtrl, kShift, kAlt}}, {2, {kShift, kCtrl, kAlt}},
      {3, {kCtrl, kShift, kAlt}}, {4, {kAlt, kShift, kCtrl}}, {5, {kCtrl, kAlt, kShift}},
      {6, {kAlt, kShift, kCtrl}}, {7, {kCtrl, kAlt, kShift}},
  };
  for (const RowCase& row : rows) {
    ScriptedKeys keys;
    keys.Press(kF9);
    // The mask bits choose the keys to press: mask 5 has bits 1 and 4, so Ctrl and Alt are pressed
    // and Shift is not.
    if (row.modifiers & 1) keys.Press(kCtrl);
    if (row.modifiers & 2) keys.Press(kShift);
    if (row.modifiers & 4) keys.Press(kAlt);
    int runs = 0;
    HotkeyRegistration r{[&](const Text& arg) { ++runs; EXPECT_EQ(arg, "arg"); }, kF9,
                         row.modifiers, 1, "arg"};
    EXPECT_TRUE(CheckHotkey(r, keys.Source())) << row.modifiers;
    EXPECT_EQ(runs, 1);
    std::vector<int> expected{kF9};
    expected.insert(expected.end(), row.order.begin(), row.order.end());
    // Comparing the whole log also proves that the main key came first and that no key was queried
    // twice.
    EXPECT_EQ(keys.log, expected) << row.modifiers;
  }
}

// The last key in each queried list is the one whose test fails. For mask 2 with F9, Shift and
// Ctrl pressed, F9 and Shift pass, the extra Ctrl fails, and Alt is not queried.
TEST(CheckHotkey, StopsAtTheFirstFailedTest) {
  struct Case {
    int modifiers;
    std::vector<int> pressed;
    std::vector<int> queried;
  } cases[] = {
      {0, {}, {kF9}},                             // key not hit
      {0, {kF9, kCtrl}, {kF9, kCtrl}},            // extra Ctrl
      {1, {kF9}, {kF9, kCtrl}},                   // Ctrl missing
      {2, {kF9, kShift, kCtrl}, {kF9, kShift, kCtrl}},
      {4, {kF9, kAlt, kShift}, {kF9, kAlt, kShift}},
      {7, {kF9, kCtrl, kAlt}, {kF9, kCtrl, kAlt, kShift}},
  };
  for (const Case& c : cases) {
    ScriptedKeys keys;
    for (int vk : c.pressed) keys.Press(vk);
    bool ran = false;
    HotkeyRegistration r{[&](const Text&) { ran = true; }, kF9, c.modifiers, 1, {}};
    EXPECT_FALSE(CheckHotkey(r, keys.Source())) << c.modifiers;
    EXPECT_FALSE(ran);
    EXPECT_EQ(keys.log, c.queried) << c.modifiers;
  }
}

TEST(CheckHotkey, HeldStateReadsAsNotHit) {
  ScriptedKeys keys;
  keys.Press(kCtrl);
  keys.Query(kCtrl);  // now reads 0x8000
  keys.Press(kF9);
  HotkeyRegistration plain{[](const Text&) {}, kF9, 0, 1, {}};
  EXPECT_TRUE(CheckHotkey(plain, keys.Source()));  // a held Ctrl is not pressed

  // The first check used up the fresh bit of F9. Without a second press this check would fail on
  // F9 and say nothing about Ctrl.
  keys.Press(kF9);
  HotkeyRegistration withCtrl{[](const Text&) {}, kF9, 1, 2, {}};
  EXPECT_FALSE(CheckHotkey(withCtrl, keys.Source()));
}

TEST(CheckHotkey, MaskOutsideZeroToSevenQueriesNothing) {
  for (int mask : {-1, 8, 100}) {
    ScriptedKeys keys;
    keys.Press(kF9);
    // The action must not run, and the empty log shows that the mask is rejected before F9 loses
    // its fresh bit.
    HotkeyRegistration r{[](const Text&) { FAIL(); }, kF9, mask, 1, {}};
    EXPECT_FALSE(CheckHotkey(r, keys.Source()));
    EXPECT_TRUE(keys.log.empty()) << mask;
  }
}

// Key events and polls in the order they happen, and the actions fired.
// Pause is F9 alone, stop Ctrl+F10. Tokens: +KEY / -KEY a press or a
// release, "poll" a timer tick.
struct SequenceCase {
  const char* name;
  const char* steps;
  std::vector<std::string> fired;
};
const SequenceCase kSequences[] = {
    {"tap between two polls", "poll +F9 -F9 poll poll", {"pause"}},
    {"hold over several polls", "+F9 poll poll poll -F9 poll", {"pause"}},
    {"press and release across one poll", "+F9 poll -F9 poll", {"pause"}},
    {"two taps, a poll after each", "+F9 -F9 poll +F9 -F9 poll", {"pause", "pause"}},
    {"two taps before one poll are one press", "+F9 -F9 +F9 -F9 poll", {"pause"}},
    {"a tap, then a hold", "+F9 -F9 poll +F9 poll poll -F9 poll", {"pause", "pause"}},
    {"a hold, then a tap", "+F9 poll poll -F9 poll +F9 -F9 poll", {"pause", "pause"}},
    {"combination tapped between polls", "poll +Ctrl +F10 -F10 -Ctrl poll", {"stop"}},
    {"Ctrl held, F10 tapped twice", "+Ctrl +F10 -F10 poll +F10 -F10 poll -Ctrl", {"stop"}},
    {"Ctrl held before the previous query, F9 tapped", "+Ctrl +F10 -F10 poll +F9 -F9 poll -Ctrl",
     {"stop", "pause"}},
    {"F10 alone is not the stop key", "+F10 -F10 poll", {}},
};

TEST(HotkeyRegistry, KeyStateSequencesFireOncePerPress) {
  const std::map<std::string, int> vks = {{"F9", kF9}, {"F10", kF10}, {"Ctrl", kCtrl}};
  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.registry.AddHotkey(f.Action("pause"), kF9, 0);
    f.registry.AddHotkey(f.Action("stop"), kF10, 1);
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
      if (step == "poll") {
        f.registry.PollHotkeys();
      } else if (step[0] == '+') {
        f.keys.Press(vks.at(step.substr(1)));
      } else {
        f.keys.Release(vks.at(step.substr(1)));
      }
    }
    EXPECT_EQ(f.fired, c.fired);
  }
}

TEST(HotkeyRegistry, IdsDuplicatesAndClear) {
  Fixture f;
  EXPECT_EQ(f.registry.AddHotkey(f.Action("a"), kF9, 0), 1);
  EXPECT_EQ(f.registry.AddHotkey(f.Action("b"), kF9, 0), 0);  // same key and modifiers
  EXPECT_EQ(f.registry.AddHotkey(f.Action("c"), kF9, 1), 2);
  // The refused "b" used up no id, so "c" got 2 and the counter stands at 2.
  EXPECT_EQ(f.registry.NextHotkeyId(), 2);
  ASSERT_EQ(f.registry.Registrations().size(), 2u);
  f.registry.ClearHotkeys();
  EXPECT_TRUE(f.registry.Registrations().empty());
  EXPECT_EQ(f.registry.NextHotkeyId(), 0);
  // Clearing sets the counter back to 0, so ids from before a clear can be given out again.
  EXPECT_EQ(f.registry.AddHotkey(f.Action("d"), kF10, 0), 1);
}

TEST(HotkeyRegistry, TimerStartsOnceAcrossRegistrations) {
  Fixture f;
  EXPECT_FALSE(f.registry.TimerRunning());
  // Six registrations pass through the list, but the timer flag survives each clear, so only the
  // first one calls startTimer.
  for (int round = 0; round < 3; ++round) {
    f.registry.AddHotkey(f.Action("p"), kF9, 0);
    f.registry.AddHotkey(f.Action("s"), kF10, 0);
    f.registry.ClearHotkeys();
  }
  EXPECT_EQ(f.timers, 1);
  EXPECT_TRUE(f.registry.TimerRunning());
}

TEST(HotkeyRegistry, TimerIsStartedEvenForARefusedRegistration) {
  ScriptedKeys keys;
  int attempts = 0;
  // The start function fails on the first call and succeeds from the second on, so the refused
  // duplicate is what gets the timer running.
  HotkeyRegistry registry(keys.Source(), [&] { return ++attempts >= 2; });
  EXPECT_EQ(registry.AddHotkey({}, kF9, 0), 1);
  EXPECT_FALSE(registry.TimerRunning());  // the first start failed
  EXPECT_EQ(registry.AddHotkey({}, kF9, 0), 0);
  EXPECT_EQ(attempts, 2);
  EXPECT_TRUE(registry.TimerRunning());
}

// In the first poll "pause" reads F9 and Ctrl as 0x8001 and fails because Ctrl is hit. That clears
// both fresh bits, so "stop" already fails on F9. After the releases only F9 is pressed, and
// "pause" fires. Two registrations over two polls make the 4 yields.
TEST(HotkeyRegistry, PlainKeyConsumesThePressOfTheSameKeyWithModifier) {
  Fixture f;
  f.registry.AddHotkey(f.Action("pause"), kF9, 0);
  f.registry.AddHotkey(f.Action("stop"), kF9, 1);
  f.keys.Press(kCtrl);
  f.keys.Press(kF9);
  f.registry.PollHotkeys();
  EXPECT_TRUE(f.fired.empty());  // pause fails on Ctrl; stop reads F9 as 0x8000
  f.keys.Release(kF9);
  f.keys.Release(kCtrl);
  f.keys.Press(kF9);
  f.registry.PollHotkeys();
  EXPECT_EQ(f.fired, std::vector<std::string>{"pause"});
  EXPECT_EQ(f.yields, 4);  // one per registration per tick
}

// The first poll clears the fresh bit of Ctrl. In the second, F10 reads 0x8001 again but Ctrl
// reads 0x8000, so its test fails until Ctrl itself is pressed anew.
TEST(HotkeyRegistry, HeldCtrlAllowsOnlyTheFirstCombination) {
  Fixture f;
  f.registry.AddHotkey(f.Action("stop"), kF10, 1);
  f.keys.Press(kCtrl);
  f.keys.Press(kF10);
  f.registry.PollHotkeys();
  f.keys.Release(kF10);
  f.keys.Press(kF10);  // Ctrl still held
  f.registry.PollHotkeys();
  EXPECT_EQ(f.fired, std::vector<std::string>{"stop"});
}

// The second registration is refused, so the list holds just "pause" when F9 is polled.
TEST(HotkeyRegistry, SameKeyForBothActionsOnlyPauses) {
  Fixture f;
  f.registry.AddHotkey(f.Action("pause"), kF9, 0);
  EXPECT_EQ(f.registry.AddHotkey(f.Action("stop"), kF9, 0), 0);
  f.keys.Press(kF9);
  f.registry.PollHotkeys();
  EXPECT_EQ(f.fired, std::vector<std::string>{"pause"});
}

TEST(HotkeyRegistry, ActionThatReregistersEndsThePoll) {
  Fixture f;
  f.registry.AddHotkey(
      [&](const Text&) {
        f.fired.push_back("first");
        // This removes the registration whose action is running; the poll works on its own copy,
        // so the lambda stays alive until it returns.
        f.registry.ClearHotkeys();
        f.registry.AddHotkey(f.Action("new"), kF10, 0);
      },
      kF9, 0);
  f.registry.AddHotkey(f.Action("second"), kF10, 0);
  f.keys.Press(kF9);
  f.keys.Press(kF10);
  // The generation changes during the first action, so the poll returns before it queries F10 and
  // that press stays fresh.
  f.registry.PollHotkeys();
  EXPECT_EQ(f.fired, std::vector<std::string>{"first"});
  f.registry.PollHotkeys();  // F10's fresh press is still there for the new list
  EXPECT_EQ(f.fired, (std::vector<std::string>{"first", "new"}));
}

TEST(HotkeyRegistry, InvalidKeyNeverFires) {
  Fixture f;
  // Registration does not check the key code. The scripted keyboard reports 0 for a key that was
  // not pressed, so the first test fails.
  f.registry.AddHotkey(f.Action("x"), -1, 0);
  f.registry.PollHotkeys();
  EXPECT_TRUE(f.fired.empty());
}

}  // namespace
}  // namespace korv
