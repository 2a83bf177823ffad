#pragma once
// The parts of a picture that later regions paint over, kept exactly, row
// by row, as sorted runs of covered columns: a region that lies wholly in
// them need not be painted at all. A window repainted in place covers its
// own earlier pictures whatever their alignment.
#include <cstdint>
#include <utility>
#include <vector>

namespace korv {

// A rectangle [x0, x1) x [y0, y1) in picture pixels; 64-bit so that any
// region's far edge is exact.
struct PixelRect {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class CoverageRows {
 public:
  void Reset(std::int32_t width, std::int32_t height);
  // Nothing of the rectangle inside the picture is left uncovered (true for
  // one wholly outside it).
  bool Covers(const PixelRect& r) const;
  void Add(const PixelRect& r);
  bool Full() const { return fullRows_ == static_cast<std::int32_t>(rows_.size()); }

 private:
  // The rectangle clipped to the picture; false when nothing is left.
  bool Clip(const PixelRect& r, std::int32_t& x0, std::int32_t& y0, std::int32_t& x1, std::int32_t& y1) const;

  using Run = std::pair<std::int32_t, std::int32_t>;  // [first, end) of covered columns
  std::int32_t width_ = 0;
  std::vector<std::vector<Run>> rows_;
  std::int32_t fullRows_ = 0;
};

}  // namespace korv
