#include "bench/scroll/ScrollPage.h"

namespace korv::bench {
namespace {

struct Rng {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

// Colours with the low three bits of each channel clear, so that 5 bits a
// channel hold them exactly.
constexpr std::uint32_t kPaper = 0xF0F0E8;
constexpr std::uint32_t kInks[] = {0x000000, 0x203080, 0x802020, 0x206020, 0x505050, 0x600878};
constexpr std::uint32_t kBars[] = {0xC03030, 0x2860C0, 0x30A048, 0xD89018, 0x7040B0, 0x188888, 0xA8A8A8};
constexpr int kLineHeight = 18;
constexpr int kAdvance = 8;

// A 6 x 10 glyph of one of 40 letters: bit 6 * row + column.
std::uint64_t Glyph(std::uint32_t letter) {
  Rng r{0x9E3779B9u ^ (letter * 2654435761u)};
  std::uint64_t bits = 0;
  for (int i = 0; i < 60; ++i)
    if (r.Below(100) < 38) bits |= std::uint64_t{1} << i;
  return bits;
}

}  // namespace

std::vector<std::uint32_t> MakeScrollPage(int width, int height, std::uint32_t seed) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * height, kPaper);
  Rng rng{seed ? seed : 1};
  std::uint64_t glyphs[40];
  for (std::uint32_t i = 0; i < 40; ++i) glyphs[i] = Glyph(i);
  const int maxChars = (width - 16) / kAdvance;
  for (int top = 0; top < height; top += kLineHeight) {
    const bool bar = rng.Below(6) == 0;
    const std::uint32_t paper = bar ? kBars[rng.Below(7)] : kPaper;
    const std::uint32_t ink = bar ? 0xF8F8F8 : kInks[rng.Below(6)];
    const int chars = rng.Below(10) == 0 ? 0 : 6 + static_cast<int>(rng.Below(static_cast<std::uint32_t>(maxChars - 6)));
    const int bottom = top + kLineHeight < height ? top + kLineHeight : height;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < width; ++x) px[static_cast<std::size_t>(y) * width + x] = paper;
    for (int c = 0; c < chars; ++c) {
      const std::uint32_t letter = rng.Below(48);
      if (letter >= 40) continue;  // a space
      const std::uint64_t g = glyphs[letter];
      for (int gy = 0; gy < 10; ++gy)
        for (int gx = 0; gx < 6; ++gx) {
          const int x = 8 + c * kAdvance + gx, y = top + 4 + gy;
          if (((g >> (6 * gy + gx)) & 1) && y < bottom && x < width) px[static_cast<std::size_t>(y) * width + x] = ink;
        }
    }
  }
  return px;
}

}  // namespace korv::bench
