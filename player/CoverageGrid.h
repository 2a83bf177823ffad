#pragma once
// The parts of a picture that later regions paint over, in cells of 8 x 8
// pixels: a region whose every cell is covered need not be painted at all.
// A cell counts only when one region covers it whole, so the answer errs on
// the side of painting.
#include <cstdint>
#include <vector>

namespace korv {

// A rectangle [x0, x1) x [y0, y1) in picture pixels; 64-bit so that any
// region's far edge is exact.
struct PixelRect {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class CoverageGrid {
 public:
  void Reset(std::int32_t width, std::int32_t height);
  // Nothing of the rectangle inside the picture is left uncovered (true for
  // one wholly outside it).
  bool Covers(const PixelRect& r) const;
  // Covers the cells that lie wholly inside the rectangle.
  void Add(const PixelRect& r);
  bool Full() const { return covered_ == cells_.size(); }

 private:
  static constexpr int kShift = 3;
  // The cells a rectangle touches (outer) or holds whole (inner), clipped.
  struct CellRange {
    std::int32_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  };
  CellRange Outer(const PixelRect& r) const;
  CellRange Inner(const PixelRect& r) const;

  std::int32_t width_ = 0, height_ = 0;
  std::int32_t columns_ = 0, rows_ = 0;
  std::vector<std::uint8_t> cells_;
  std::size_t covered_ = 0;
};

}  // namespace korv
