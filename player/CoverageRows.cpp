/*
 * Keeps, for each picture row, the exact runs of columns painted over. Add merges a rectangle into
 * the rows it crosses, and Covers looks for a single run that holds the rectangle's columns in
 * each of them. Both clip first, and both rely on the runs being sorted and separated by at least
 * one uncovered column.
 */
#include "player/CoverageRows.h"

#include <algorithm>

namespace korv {

void CoverageRows::Reset(std::int32_t width, std::int32_t height) {
  width_ = std::max(width, 0);
  rows_.assign(static_cast<std::size_t>(std::max(height, 0)), {});
  // Rows without columns count as full from the start, since Add never gets past Clip for them.
  fullRows_ = width_ == 0 ? static_cast<std::int32_t>(rows_.size()) : 0;
}

bool CoverageRows::Clip(const PixelRect& r, std::int32_t& x0, std::int32_t& y0, std::int32_t& x1,
                        std::int32_t& y1) const {
  const std::int64_t h = static_cast<std::int64_t>(rows_.size());
  x0 = static_cast<std::int32_t>(std::clamp<std::int64_t>(r.x0, 0, width_));
  x1 = static_cast<std::int32_t>(std::clamp<std::int64_t>(r.x1, 0, width_));
  y0 = static_cast<std::int32_t>(std::clamp<std::int64_t>(r.y0, 0, h));
  y1 = static_cast<std::int32_t>(std::clamp<std::int64_t>(r.y1, 0, h));
  return x0 < x1 && y0 < y1;
}

bool CoverageRows::Covers(const PixelRect& r) const {
  std::int32_t x0, y0, x1, y1;
  if (Full() || !Clip(r, x0, y0, x1, y1)) return true;
  for (std::int32_t y = y0; y < y1; ++y) {
    const std::vector<Run>& runs = rows_[static_cast<std::size_t>(y)];
    // The last run that starts at or before x0 must reach x1.
    auto it = std::upper_bound(runs.begin(), runs.end(), x0, [](std::int32_t x, const Run& run) { return x < run.first; });
    // One run is enough to test, because Add leaves no two runs touching: a gap after this run is
    // a really uncovered column.
    if (it == runs.begin() || std::prev(it)->second < x1) return false;
  }
  return true;
}

void CoverageRows::Add(const PixelRect& r) {
  std::int32_t x0, y0, x1, y1;
  if (!Clip(r, x0, y0, x1, y1)) return;
  for (std::int32_t y = y0; y < y1; ++y) {
    std::vector<Run>& runs = rows_[static_cast<std::size_t>(y)];
    const bool wasFull = runs.size() == 1 && runs[0].first == 0 && runs[0].second == width_;
    // Runs that touch [x0, x1) merge with it.
    auto first = std::lower_bound(runs.begin(), runs.end(), x0, [](const Run& run, std::int32_t x) { return run.second < x; });
    auto last = first;
    Run merged{x0, x1};
    // Both bounds take in runs that merely touch. With runs [0,4), [6,8) and [12,15), adding [4,6)
    // merges the first two into [0,8) and leaves the third alone.
    while (last != runs.end() && last->first <= x1) {
      merged.first = std::min(merged.first, last->first);
      merged.second = std::max(merged.second, last->second);
      ++last;
    }
    first = runs.erase(first, last);
    runs.insert(first, merged);
    // wasFull keeps a row that was already complete from being counted twice.
    if (!wasFull && runs.size() == 1 && runs[0].first == 0 && runs[0].second == width_) ++fullRows_;
  }
}

}  // namespace korv
