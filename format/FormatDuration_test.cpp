/*
 * Checks FormatDuration around its unit boundaries: 999 ms is still 0 seconds, 3599999 ms has no
 * hour part, and INT32_MAX is 2147483 s, or 596 h 31 min 23 s.
 */
#include "format/FormatDuration.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(FormatDuration, MinutesSecondsAndHoursWithoutLeadingZeros) {
  const struct {
    std::int32_t ms;
    const char* text;
  } cases[] = {
      {0, "0:0"},          {999, "0:0"},          {59999, "0:59"},      {60000, "1:0"},
      {65000, "1:5"},      {3599999, "59:59"},    {3600000, "1:0:0"},   {3601000, "1:0:1"},
      {3725000, "1:2:5"},  {36000000, "10:0:0"},  {INT32_MAX, "596:31:23"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace korv
