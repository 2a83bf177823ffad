#include "base/Check.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(Check, TrueConditionGoesOn) {
  int evaluated = 0;
  KORV_CHECK(++evaluated == 1);
  EXPECT_EQ(evaluated, 1);
}

TEST(CheckDeathTest, FalseConditionEndsTheProcessNamingIt) {
#ifdef _WIN32
  GTEST_SKIP() << "death tests spawn a child process, which Wine runs slowly";
#endif
  EXPECT_DEATH(KORV_CHECK(1 + 1 == 3), "check failed at .*Check_test.cpp:[0-9]+: 1 \\+ 1 == 3");
}

}  // namespace
}  // namespace korv
