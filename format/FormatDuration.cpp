#include "format/FormatDuration.h"

namespace korv {

std::string FormatDuration(std::int32_t ms) {
  // C++ division truncates toward zero, as the format requires.
  const std::int32_t s = ms / 1000;
  const std::int32_t h = s / 3600;
  const std::int32_t r = s % 3600;
  const std::int32_t m = r / 60;
  const std::int32_t sec = r % 60;
  std::string out;
  if (h != 0) out = std::to_string(h) + ":";
  out += std::to_string(m) + ":" + std::to_string(sec);
  return out;
}

}  // namespace korv
