/*
 * Compares colours channel by channel, prints them and makes one-colour pictures.
 */
#include "testing/Rgb.h"

#include <cstdlib>

namespace korv::test {

// The largest difference counts, not the sum: 0x102030 against 0x132010 differs by 3, 0 and 32,
// giving 32.
int ColourDistance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int diff = std::abs(static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift)));
    if (diff > d) d = diff;
  }
  return d;
}

std::string Describe(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

ColourAt Solid(Rgb c) {
  return [c](int, int) { return static_cast<std::uint32_t>(c); };
}

}  // namespace korv::test
