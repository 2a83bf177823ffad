#pragma once
// The performance counter, in whose counts the recorder's own tick and
// capture counters are kept, for the benchmarks that read them.
#include <cstdint>

namespace korv::test {

std::int64_t Counter();
double CounterSeconds(std::int64_t count);

}  // namespace korv::test
