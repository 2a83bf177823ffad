// Timers by period.
#include "framework/Timer_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "framework/tests/WindowFixture_win.h"

namespace korv {
namespace {

TEST_F(WindowFixture, TimerRunsWhilePeriodIsNonZero) {
  WindowTimer t(owner, 7);
  EXPECT_FALSE(t.running());
  t.SetPeriod(20);
  EXPECT_EQ(t.period(), 20u);
  MSG m;
  // Waits for a tick of this timer (bounded, not measured).
  bool ticked = false;
  for (int i = 0; i < 500 && !ticked; ++i) {
    if (PeekMessageW(&m, owner, WM_TIMER, WM_TIMER, PM_REMOVE)) ticked = m.wParam == 7;
    else Sleep(5);
  }
  EXPECT_TRUE(ticked);
  t.SetPeriod(0);
  EXPECT_FALSE(t.running());
  EXPECT_FALSE(KillTimer(owner, 7));  // already gone
}

}  // namespace
}  // namespace korv
