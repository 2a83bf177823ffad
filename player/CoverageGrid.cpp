/*
 * Marks which 8 x 8 cells of a picture are painted over, so that a caller can ask whether a region
 * is hidden. Reset sizes the grid; Add then marks cells through Inner, which rounds a rectangle
 * inwards, and Covers tests cells through Outer, which rounds outwards. The two roundings keep
 * Covers from reporting a visible pixel inside the picture as covered.
 */
#include "player/CoverageGrid.h"

#include <algorithm>
#include <cstring>

namespace korv {
namespace {

std::int64_t Clamp(std::int64_t v, std::int64_t hi) { return std::clamp<std::int64_t>(v, 0, hi); }

}  // namespace

// A side that is not a multiple of 8 gets a partial last cell: 20 pixels make (20 + 7) >> 3 = 3
// columns. With a zero side there are no cells, so Full and Covers are true at once.
void CoverageGrid::Reset(std::int32_t width, std::int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = (width_ + 7) >> kShift;
  rows_ = (height_ + 7) >> kShift;
  cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
  covered_ = 0;
}

CoverageGrid::CellRange CoverageGrid::Outer(const PixelRect& r) const {
  const std::int64_t x0 = Clamp(r.x0, width_), x1 = Clamp(r.x1, width_);
  const std::int64_t y0 = Clamp(r.y0, height_), y1 = Clamp(r.y1, height_);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<std::int32_t>(x0 >> kShift), static_cast<std::int32_t>(y0 >> kShift),
          static_cast<std::int32_t>((x1 + 7) >> kShift), static_cast<std::int32_t>((y1 + 7) >> kShift)};
}

// A cell at the right or bottom edge is narrower than 8 pixels; it is held
// whole when the rectangle reaches the picture's edge.
CoverageGrid::CellRange CoverageGrid::Inner(const PixelRect& r) const {
  const std::int64_t x0 = Clamp(r.x0, width_), x1 = Clamp(r.x1, width_);
  const std::int64_t y0 = Clamp(r.y0, height_), y1 = Clamp(r.y1, height_);
  CellRange c;
  c.cx0 = static_cast<std::int32_t>((x0 + 7) >> kShift);
  c.cy0 = static_cast<std::int32_t>((y0 + 7) >> kShift);
  // In a picture 20 wide, x1 = 20 gives all 3 columns; in one 24 wide it gives 20 >> 3 = 2,
  // because the third cell is only half held.
  c.cx1 = x1 == width_ ? columns_ : static_cast<std::int32_t>(x1 >> kShift);
  c.cy1 = y1 == height_ ? rows_ : static_cast<std::int32_t>(y1 >> kShift);
  if (c.cx1 <= c.cx0 || c.cy1 <= c.cy0) return {};
  return c;
}

bool CoverageGrid::Covers(const PixelRect& r) const {
  if (Full()) return true;
  const CellRange c = Outer(r);
  for (std::int32_t cy = c.cy0; cy < c.cy1; ++cy) {
    const std::uint8_t* row = cells_.data() + static_cast<std::size_t>(cy) * columns_;
    for (std::int32_t cx = c.cx0; cx < c.cx1; ++cx)
      if (!row[cx]) return false;
  }
  return true;
}

void CoverageGrid::Add(const PixelRect& r) {
  const CellRange c = Inner(r);
  for (std::int32_t cy = c.cy0; cy < c.cy1; ++cy) {
    std::uint8_t* row = cells_.data() + static_cast<std::size_t>(cy) * columns_;
    for (std::int32_t cx = c.cx0; cx < c.cx1; ++cx) {
      // Counted only on the first marking, as Full compares covered_ with the number of cells.
      covered_ += row[cx] == 0;
      row[cx] = 1;
    }
  }
}

}  // namespace korv
