#pragma once
// Colours as the tests name and compare them. Pictures are given as
// functions of the pixel position returning 0xRRGGBB; an Rgb converts to that.
#include <cstdint>
#include <functional>
#include <string>

namespace korv::test {

using ColourAt = std::function<std::uint32_t(int x, int y)>;  // 0xRRGGBB, y from the top

struct Rgb {
  int r = 0, g = 0, b = 0;

  static Rgb FromRrggbb(std::uint32_t c) { return {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)}; }
  static Rgb FromColorRef(std::uint32_t c) { return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)}; }
  constexpr operator std::uint32_t() const {
    return static_cast<std::uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
  }
};

inline std::uint32_t Channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFF; }
// Largest per-channel difference of two colours packed the same way
// (0xRRGGBB or COLORREF).
int ColourDistance(std::uint32_t a, std::uint32_t b);
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance) { return ColourDistance(a, b) <= tolerance; }
// "(r,g,b)", for failure messages.
std::string Describe(Rgb c);

ColourAt Solid(Rgb c);

}  // namespace korv::test
