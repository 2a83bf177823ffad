#include "export/ColourQuantizer.h"

#include <algorithm>

namespace korv {

ColourQuantizer::ColourQuantizer() : count_(1 << 15, 0), sums_(1 << 15), nearest_(1 << 15, -1) { Clear(); }

void ColourQuantizer::Clear() {
  keys_.fill(kEmpty);
  distinct_ = 0;
  overflow_ = false;
  for (const std::uint32_t c : used_) {
    count_[c] = 0;
    sums_[c] = {0, 0, 0};
    nearest_[c] = -1;
  }
  used_.clear();
  palette_.clear();
  exact_ = false;
}

bool ColourQuantizer::FindExact(std::uint32_t key, std::uint32_t& slot) const {
  slot = (key * 2654435761u) >> 22;  // the top 10 bits
  while (keys_[slot] != kEmpty) {
    if (keys_[slot] == key) return true;
    slot = (slot + 1) & (kSlots - 1);
  }
  return false;
}

void ColourQuantizer::Add(const std::uint8_t* bgr) {
  const std::uint32_t cell = Cell(bgr);
  if (count_[cell]++ == 0) used_.push_back(cell);
  sums_[cell][0] += bgr[2];
  sums_[cell][1] += bgr[1];
  sums_[cell][2] += bgr[0];
  if (overflow_) return;
  std::uint32_t slot;
  if (FindExact(Key(bgr), slot)) return;
  if (distinct_ == 256) {
    overflow_ = true;
    return;
  }
  keys_[slot] = Key(bgr);
  ++distinct_;
}

void ColourQuantizer::Build(int maxColours) {
  palette_.clear();
  if (!overflow_ && static_cast<int>(distinct_) <= maxColours) {
    exact_ = true;
    for (std::uint32_t s = 0; s < kSlots; ++s) {
      if (keys_[s] == kEmpty) continue;
      index_[s] = static_cast<std::uint8_t>(palette_.size());
      const std::uint32_t k = keys_[s];
      palette_.push_back({static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
                          static_cast<std::uint8_t>(k)});
    }
    return;
  }
  exact_ = false;
  MedianCut(maxColours);
}

void ColourQuantizer::MedianCut(int maxColours) {
  struct Box {
    std::size_t begin, end;  // range of `cells`
    std::uint64_t weight;
    int axis;   // 0 red, 1 green, 2 blue: the longest side
    int range;  // its length in cells
  };
  std::vector<std::uint32_t> cells = used_;
  auto component = [](std::uint32_t cell, int axis) { return static_cast<int>(cell >> (10 - 5 * axis)) & 31; };
  auto measure = [&](Box& b) {
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    b.weight = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], component(cells[i], a));
        hi[a] = std::max(hi[a], component(cells[i], a));
      }
      b.weight += count_[cells[i]];
    }
    b.axis = 0;
    for (int a = 1; a < 3; ++a) {
      if (hi[a] - lo[a] > hi[b.axis] - lo[b.axis]) b.axis = a;
    }
    b.range = hi[b.axis] - lo[b.axis];
  };
  std::vector<Box> boxes;
  Box all{0, cells.size(), 0, 0, 0};
  measure(all);
  boxes.push_back(all);
  while (static_cast<int>(boxes.size()) < maxColours) {
    // The box whose pixels are spread the most: weight times side.
    std::size_t pick = boxes.size();
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const std::uint64_t score = boxes[i].weight * static_cast<std::uint64_t>(boxes[i].range);
      if (boxes[i].end - boxes[i].begin > 1 && boxes[i].range > 0 && score >= best) {
        best = score;
        pick = i;
      }
    }
    if (pick == boxes.size()) break;
    Box b = boxes[pick];
    std::sort(cells.begin() + b.begin, cells.begin() + b.end,
              [&](std::uint32_t x, std::uint32_t y) { return component(x, b.axis) < component(y, b.axis); });
    // At the weighted median, leaving each half at least one cell.
    std::uint64_t half = 0;
    std::size_t cut = b.begin + 1;
    for (std::size_t i = b.begin; i + 1 < b.end; ++i) {
      half += count_[cells[i]];
      cut = i + 1;
      if (half * 2 >= b.weight) break;
    }
    Box left{b.begin, cut, 0, 0, 0}, right{cut, b.end, 0, 0, 0};
    measure(left);
    measure(right);
    boxes[pick] = left;
    boxes.push_back(right);
  }
  for (const Box& b : boxes) {
    std::uint64_t s[3] = {0, 0, 0};
    for (std::size_t i = b.begin; i < b.end; ++i) {
      for (int a = 0; a < 3; ++a) s[a] += sums_[cells[i]][a];
    }
    const std::uint64_t w = std::max<std::uint64_t>(b.weight, 1);
    palette_.push_back({static_cast<std::uint8_t>((s[0] + w / 2) / w), static_cast<std::uint8_t>((s[1] + w / 2) / w),
                        static_cast<std::uint8_t>((s[2] + w / 2) / w)});
  }
}

std::uint8_t ColourQuantizer::Map(const std::uint8_t* bgr) {
  if (exact_) {
    std::uint32_t slot;
    return FindExact(Key(bgr), slot) ? index_[slot] : 0;
  }
  const std::uint32_t cell = Cell(bgr);
  if (nearest_[cell] < 0) {
    // Against the cell's own average colour.
    const std::uint64_t n = std::max<std::uint32_t>(count_[cell], 1);
    const int r = static_cast<int>(sums_[cell][0] / n), g = static_cast<int>(sums_[cell][1] / n),
              b = static_cast<int>(sums_[cell][2] / n);
    int best = 0, bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette_.size(); ++i) {
      const int dr = r - palette_[i][0], dg = g - palette_[i][1], db = b - palette_[i][2];
      // Weighted as the eye weighs them, roughly.
      const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    nearest_[cell] = static_cast<std::int16_t>(best);
  }
  return static_cast<std::uint8_t>(nearest_[cell]);
}

}  // namespace korv
