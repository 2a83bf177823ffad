// The poll timer under the real message loop, and keys injected with SendInput.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "settings/HotkeyTimer_win.h"
#include "testing/MessagePump_win.h"
#include "testing/UserInput_win.h"

namespace korv {
namespace {

using test::Key;
using test::PumpUntil;

// Collects the ids of `count` window-less timer messages, dispatching them.
std::multiset<UINT_PTR> ThreadTimerIds(int count) {
  std::multiset<UINT_PTR> ids;
  MSG msg;
  DWORD start = GetTickCount();
  while (static_cast<int>(ids.size()) < count && GetTickCount() - start < 5000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER && msg.hwnd == nullptr) ids.insert(msg.wParam);
      DispatchMessageW(&msg);
    }
  }
  return ids;
}

// One window for every test: under Wine without a window manager, a test
// that destroys the focused window and makes a new one can leave the next
// injected keys waiting forever.
void Focused() {
  static test::FocusWindow* window = new test::FocusWindow;
  window->Take();
}

TEST(HotkeyTimer, ReRegisteringKeepsOneTimer) {
  HotkeyTimer timer;
  HotkeyRegistry& r = timer.Registry();
  EXPECT_EQ(timer.TimerId(), 0u);
  for (int round = 0; round < 3; ++round) {
    r.AddHotkey([](const Text&) {}, VK_F9, 0);
    r.AddHotkey([](const Text&) {}, VK_F10, 0);
    r.ClearHotkeys();
  }
  r.AddHotkey([](const Text&) {}, VK_F9, 0);
  EXPECT_EQ(timer.TimersStarted(), 1);
  ASSERT_NE(timer.TimerId(), 0u);
  // Two live timers would interleave their ids among these messages.
  std::multiset<UINT_PTR> ids = ThreadTimerIds(6);
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids.count(timer.TimerId()), 6u);
}

TEST(HotkeyTimer, InjectedKeysFireTheirActions) {
  Focused();
  HotkeyTimer timer;
  int pauses = 0, stops = 0;
  timer.Registry().AddHotkey([&](const Text&) { ++pauses; }, VK_F9, 0);
  timer.Registry().AddHotkey([&](const Text&) { ++stops; }, VK_F10, 0);

  // Nothing pressed: ticks pass without an action.
  ThreadTimerIds(3);
  EXPECT_EQ(pauses + stops, 0);

  Key(VK_F9, true);
  EXPECT_TRUE(PumpUntil([&] { return pauses > 0; }));
  ThreadTimerIds(3);  // held down: already reported, does not fire again
  Key(VK_F9, false);
  EXPECT_EQ(pauses, 1);

  Key(VK_F10, true);
  EXPECT_TRUE(PumpUntil([&] { return stops > 0; }));
  Key(VK_F10, false);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(pauses, 1);
}

// A held Ctrl is not a fresh press, so a plain hotkey still fires. (Wine keeps
// bit 0 only on VK_LCONTROL/VK_RCONTROL, so the generic VK_CONTROL reads
// 0x8000 there even right after the press.)
TEST(HotkeyTimer, PlainKeyFiresWhileCtrlIsHeld) {
  Focused();
  HotkeyTimer timer;
  int pauses = 0;
  timer.Registry().AddHotkey([&](const Text&) { ++pauses; }, VK_F9, 0);
  Key(VK_CONTROL, true);
  ThreadTimerIds(2);
  Key(VK_F9, true);
  EXPECT_TRUE(PumpUntil([&] { return pauses > 0; }));
  Key(VK_F9, false);
  Key(VK_CONTROL, false);
  ThreadTimerIds(2);
  EXPECT_EQ(pauses, 1);
}

}  // namespace
}  // namespace korv
