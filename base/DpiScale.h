#pragma once
// Layouts are designed in pixels at 96 DPI; at another DPI every designed
// length is scaled by dpi/96, rounded as MulDiv rounds (halves away from
// zero), so that the portable layout rules and the windows agree.
#include <cstdint>

namespace korv {

inline constexpr int kDesignDpi = 96;

// value * numerator / denominator (denominator > 0), rounded to the nearest.
constexpr int MulDivRound(int value, int numerator, int denominator) {
  const std::int64_t p = static_cast<std::int64_t>(value) * numerator;
  const std::int64_t half = denominator / 2;
  return static_cast<int>(p >= 0 ? (p + half) / denominator : (p - half) / denominator);
}

// A designed length at `dpi`.
constexpr int ScaleForDpi(int designed, int dpi) { return MulDivRound(designed, dpi, kDesignDpi); }
// A length at `dpi` back in designed pixels.
constexpr int UnscaleForDpi(int pixels, int dpi) { return dpi > 0 ? MulDivRound(pixels, kDesignDpi, dpi) : pixels; }

}  // namespace korv
