// The shutdown routine.
#include "framework/Window_win.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace korv {
namespace {

int routineRuns = 0;

TEST(Shutdown, RoutineRunsAtMostOnce) {
  // The count belongs to the process, so a run from an earlier test would otherwise block this
  // one.
  ResetShutdownForTests();
  RegisterShutdownRoutine([] { ++routineRuns; });
  RunShutdownRoutine();
  RunShutdownRoutine();
  EXPECT_EQ(routineRuns, 1);
  EXPECT_EQ(shutdownRuns(), 1);
}

}  // namespace
}  // namespace korv
