#pragma once
// A palette for the pixels of one GIF frame: their own colours when there
// are few enough, else a median cut of their 15-bit histogram weighted by
// how often each colour occurs. No dithering: on screen pictures its noise
// costs more bytes than it wins.
#include <array>
#include <cstdint>
#include <vector>

namespace korv {

class ColourQuantizer {
 public:
  ColourQuantizer();
  // Forgets the pixels counted and the palette.
  void Clear();
  // Counts one pixel (blue, green, red).
  void Add(const std::uint8_t* bgr);
  // Builds the palette of at most `maxColours` (1 to 256) for what was added.
  void Build(int maxColours);
  // Red, green, blue of each entry.
  const std::vector<std::array<std::uint8_t, 3>>& palette() const { return palette_; }
  // The entry for a pixel that was added: its own colour when the palette is
  // exact, else the nearest to its histogram cell.
  std::uint8_t Map(const std::uint8_t* bgr);
  bool exact() const { return exact_; }

 private:
  static std::uint32_t Key(const std::uint8_t* bgr) {
    return static_cast<std::uint32_t>(bgr[0]) | static_cast<std::uint32_t>(bgr[1]) << 8 |
           static_cast<std::uint32_t>(bgr[2]) << 16;
  }
  static std::uint32_t Cell(const std::uint8_t* bgr) {
    return static_cast<std::uint32_t>(bgr[2] >> 3) << 10 | static_cast<std::uint32_t>(bgr[1] >> 3) << 5 |
           static_cast<std::uint32_t>(bgr[0] >> 3);
  }
  bool FindExact(std::uint32_t key, std::uint32_t& slot) const;
  void MedianCut(int maxColours);

  // Open addressing over the 24-bit colours while there are at most 256.
  static constexpr std::uint32_t kSlots = 1024;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::array<std::uint32_t, kSlots> keys_;
  std::array<std::uint8_t, kSlots> index_;
  std::uint32_t distinct_ = 0;
  bool overflow_ = false;
  // The 15-bit histogram: counts and sums of the real colours of each cell.
  std::vector<std::uint32_t> count_;
  std::vector<std::array<std::uint64_t, 3>> sums_;
  std::vector<std::uint32_t> used_;   // cells with a count, in the order found
  std::vector<std::int16_t> nearest_;  // palette entry of a cell; -1 not yet
  std::vector<std::array<std::uint8_t, 3>> palette_;
  bool exact_ = false;
};

}  // namespace korv
