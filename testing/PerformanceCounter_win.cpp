/*
 * Reads the performance counter and turns counts into seconds, dividing by a frequency that is
 * fetched once, on the first conversion.
 */
#include "testing/PerformanceCounter_win.h"

#include <windows.h>

namespace korv::test {

std::int64_t Counter() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

double CounterSeconds(std::int64_t count) {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  return static_cast<double>(count) / frequency;
}

}  // namespace korv::test
