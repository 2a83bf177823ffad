#include "capture/ChangeDetector.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace korv {

std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from,
                            std::size_t to) {
  std::size_t i = from;
  // Word-wise first: a static row is by far the common case.
  while (i + 8 <= to) {
    // Loading through memcpy lets rows have any alignment; a mismatching word is left to the byte
    // loop, which finds the exact byte.
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
    i += 8;
  }
  while (i < to && a[i] == b[i]) ++i;
  return i;
}

// The merge rules leave an entry's top alone, so they rely on runs arriving in ascending row
// order.
void StoreRun(RectList& rects, const ChangeRect& r, std::int32_t rowStep) {
  bool found = false;
  for (std::int32_t i = 0; i < rects.count; ++i) {
    ChangeRect& t = rects.entries[i];
    // An entry up to three sampled rows above still joins: with rowStep 10, one ending at 50 takes
    // the run of row 70 (60 - 50 < 20) but not that of row 80.
    if (t.right < r.right && t.right >= r.right - 4 && std::abs(t.left - r.left) <= 4 &&
        r.top - t.bottom < 2 * rowStep) {
      t.right = r.right;
      found = true;
    }
    if (t.left > r.left && t.left <= r.left + 4 && std::abs(t.right - r.right) <= 4 &&
        r.top - t.bottom < 2 * rowStep) {
      t.left = r.left;
      found = true;
    }
    if (t.bottom < r.bottom && t.bottom > r.bottom - 4 * rowStep &&
        (found || (std::abs(r.left - t.left) <= 4 && std::abs(r.right - t.right) <= 4))) {
      t.bottom = r.bottom;
      return;
    }
    if (found) return;
    if (t.left <= r.left && t.right >= r.right && t.top <= r.top && t.bottom >= r.bottom) return;
  }
  if (rects.count < kMaxRects) {
    rects.entries[rects.count++] = r;
    return;
  }
  ChangeRect& last = rects.entries[kMaxRects - 1];
  if (r.left < last.left) last.left = r.left;
  if (r.top < last.top) last.top = r.top;
  if (r.right > last.right) last.right = r.right;
  if (r.bottom > last.bottom) last.bottom = r.bottom;
}

bool CompareRow(const std::uint8_t* sample, const std::uint8_t* reference, std::int32_t stride,
                std::int32_t bytesPerColumn, std::int32_t y, std::int32_t rowStep, RectList& rects) {
  const std::size_t end = static_cast<std::size_t>(stride);
  std::size_t b = FirstDifference(sample, reference, 0, end);
  if (b >= end) return false;
  ChangeRect run;
  run.left = static_cast<std::int32_t>(b / bytesPerColumn);
  run.right = run.left + 1;
  // Can fall outside the screen near its edges; ConvertToPixels clamps it.
  run.top = y - rowStep;
  run.bottom = y + rowStep;
  for (;;) {
    std::size_t off = static_cast<std::size_t>(run.right) * bytesPerColumn;
    if (off >= end) break;
    b = FirstDifference(sample, reference, off, end);
    if (b >= end) break;
    std::int32_t c = static_cast<std::int32_t>(b / bytesPerColumn);
    // Up to four unchanged columns are bridged: with right at 3, column 7 joins and column 8
    // starts a new run.
    if (c <= run.right + 4) {
      run.right = c + 1;
    } else {
      StoreRun(rects, run, rowStep);
      run.left = c;
      run.right = c + 1;
    }
  }
  StoreRun(rects, run, rowStep);
  return true;
}

namespace {
bool Contains(const ChangeRect& a, const ChangeRect& b) {
  return a.left <= b.left && a.right >= b.right && a.top <= b.top && a.bottom >= b.bottom;
}
}  // namespace

void RemoveContainedRects(RectList& rects) {
  std::int32_t i = 0;
  while (i < rects.count) {
    bool removed = false;
    for (std::int32_t j = 0; j < rects.count; ++j) {
      if (j == i || !Contains(rects.entries[i], rects.entries[j])) continue;
      // The last entry fills the gap, so list order is not kept; i is then scanned again because
      // the moved entry was not yet compared with it.
      const std::int32_t last = rects.count - 1;
      rects.entries[j] = rects.entries[last];
      --rects.count;
      // When the container itself was the last entry it now sits at j; its
      // stale copy beyond the count must not remove it in turn.
      if (i == last) i = j;
      removed = true;
      break;
    }
    if (!removed) ++i;
  }
}

void ConvertToPixels(ChangeRect& r, std::int32_t screenWidth, std::int32_t screenHeight) {
  r.left *= 16;
  r.right *= 16;
  if (r.left < 0) r.left = 0;
  // At width 1920 a right edge of 1904 becomes 1920, while 1888 stays.
  if (r.right > screenWidth - 17) r.right = screenWidth;
  if (r.top < 0) r.top = 0;
  if (r.bottom > screenHeight) r.bottom = screenHeight;
}

std::int32_t FindChanges(const CaptureSurface& s, std::int32_t phase, std::int32_t rowStep,
                         RectList& rects) {
  // The sample rows are the surface's lower half.
  return FindChanges(s, ScreenRows{s.bits, s.height, s.stride}, phase, rowStep, rects);
}

// rowStep must be positive for the loop to end, and each sampled row must hold s.stride readable
// bytes.
std::int32_t FindChanges(const CaptureSurface& s, const ScreenRows& samples, std::int32_t phase,
                         std::int32_t rowStep, RectList& rects) {
  rects.Clear();
  // 16 pixels take 2 * bitDepth bytes, for example 64 at 32 bits.
  const std::int32_t bytesPerColumn = 2 * s.bitDepth;
  std::int32_t changed = 0;
  for (std::int32_t y = phase; y < s.height; y += rowStep) {
    if (CompareRow(samples.Row(y), s.ReferenceRow(y), s.stride, bytesPerColumn, y, rowStep, rects))
      ++changed;
  }
  return changed;
}

namespace {

// Columns of one band, up to a screen 65536 pixels wide.
constexpr std::int32_t kMaxColumns = 4096;
struct ColumnMask {
  std::uint64_t words[kMaxColumns / 64];
  std::int32_t columns = 0;
  explicit ColumnMask(std::int32_t n) : columns(n) {
    for (std::uint64_t& w : words) w = 0;
  }
};

std::int32_t ColumnCount(const CaptureSurface& s) { return (s.stride + 2 * s.bitDepth - 1) / (2 * s.bitDepth); }

// Marks the columns in which rows a and b differ.
void MarkDifferingColumns(const std::uint8_t* a, const std::uint8_t* b, std::int32_t stride,
                          std::int32_t bytesPerColumn, ColumnMask& mask) {
  const std::size_t end = static_cast<std::size_t>(stride);
  std::size_t off = 0;
  while (off < end) {
    const std::size_t d = FirstDifference(a, b, off, end);
    if (d >= end) return;
    const std::size_t c = d / static_cast<std::size_t>(bytesPerColumn);
    mask.words[c / 64] |= std::uint64_t{1} << (c % 64);
    off = (c + 1) * static_cast<std::size_t>(bytesPerColumn);
  }
}

// The marked columns as runs, with the gap rule of CompareRow: a run takes
// the next marked column when at most 4 unmarked ones lie between.
void StoreMaskRuns(const ColumnMask& mask, std::int32_t top, std::int32_t bottom, std::int32_t rowStep,
                   RectList& rects) {
  bool open = false;
  ChangeRect run;
  for (std::int32_t w = 0; w * 64 < mask.columns; ++w) {
    for (std::uint64_t bits = mask.words[w]; bits; bits &= bits - 1) {
      const std::int32_t c = w * 64 + std::countr_zero(bits);
      if (open && c <= run.right + 4) {
        run.right = c + 1;
        continue;
      }
      if (open) StoreRun(rects, run, rowStep);
      run = ChangeRect{c, top, c + 1, bottom};
      open = true;
    }
  }
  if (open) StoreRun(rects, run, rowStep);
}

bool RowDiffers(const CaptureSurface& s, const ScreenRows& rows, std::int32_t y) {
  const std::size_t end = static_cast<std::size_t>(s.stride);
  return FirstDifference(rows.Row(y), s.ReferenceRow(y), 0, end) < end;
}

bool AnyRowDiffers(const CaptureSurface& s, const ScreenRows& rows, std::int32_t first, std::int32_t end) {
  for (std::int32_t y = first < 0 ? 0 : first; y < end && y < s.height; ++y)
    if (RowDiffers(s, rows, y)) return true;
  return false;
}

std::int32_t JoinBands(RowBand* bands, std::int32_t count, std::int32_t rowStep) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (n > 0 && bands[i].top - bands[n - 1].bottom < 2 * rowStep) {
      if (bands[i].top < bands[n - 1].top) bands[n - 1].top = bands[i].top;
      if (bands[i].bottom > bands[n - 1].bottom) bands[n - 1].bottom = bands[i].bottom;
    } else {
      bands[n++] = bands[i];
    }
  }
  return n;
}

}  // namespace

std::int32_t FindBandChanges(const CaptureSurface& s, const ScreenRows& rows, std::int32_t phase,
                             std::int32_t rowStep, const RowBand* bands, std::int32_t count, RectList& rects) {
  rects.Clear();
  const std::int32_t bytesPerColumn = 2 * s.bitDepth;
  const std::int32_t columns = ColumnCount(s);
  std::int32_t stored = 0;
  std::int32_t b = 0;
  ColumnMask upper(columns > kMaxColumns ? 0 : columns);
  std::int32_t upperFirst = -1, upperEnd = -1;
  for (std::int32_t y = phase; y < s.height && b < count; y += rowStep) {
    const std::int32_t first = y - rowStep < 0 ? 0 : y - rowStep;
    const std::int32_t end = y + rowStep > s.height ? s.height : y + rowStep;
    while (b < count && bands[b].bottom < end) ++b;
    if (b == count || first < bands[b].top) continue;
    if (columns > kMaxColumns) {
      stored += CompareRow(rows.Row(y), s.ReferenceRow(y), s.stride, bytesPerColumn, y, rowStep, rects);
      continue;
    }
    // The rows [first, y) were the upper half of the sampled row before
    // when that one was compared: each row is compared once.
    ColumnMask mask(columns);
    if (upperFirst == first && upperEnd == y) {
      mask = upper;
    } else {
      for (std::int32_t r = first; r < y; ++r)
        MarkDifferingColumns(rows.Row(r), s.ReferenceRow(r), s.stride, bytesPerColumn, mask);
    }
    upper = ColumnMask(columns);
    for (std::int32_t r = y; r < end; ++r)
      MarkDifferingColumns(rows.Row(r), s.ReferenceRow(r), s.stride, bytesPerColumn, upper);
    upperFirst = y;
    upperEnd = end;
    for (std::int32_t w = 0; w * 64 < columns; ++w) mask.words[w] |= upper.words[w];
    bool any = false;
    for (std::int32_t w = 0; w * 64 < columns && !any; ++w) any = mask.words[w] != 0;
    if (!any) continue;
    ++stored;
    StoreMaskRuns(mask, y - rowStep, y + rowStep, rowStep, rects);
  }
  return stored;
}

std::int32_t FindChangedBands(const CaptureSurface& s, const ScreenRows& samples, std::int32_t phase,
                              std::int32_t rowStep, RowBand* bands, std::int32_t capacity) {
  std::int32_t n = 0;
  for (std::int32_t y = phase; y < s.height; y += rowStep) {
    if (!RowDiffers(s, samples, y)) continue;
    const RowBand b{y - rowStep < 0 ? 0 : y - rowStep, y + rowStep > s.height ? s.height : y + rowStep};
    if (n > 0 && (b.top - bands[n - 1].bottom < 2 * rowStep || n == capacity)) {
      bands[n - 1].bottom = b.bottom;
    } else if (capacity > 0) {
      bands[n++] = b;
    }
  }
  return n;
}

std::int32_t GrowChangedBands(const CaptureSurface& s, const ScreenRows& rows, std::int32_t rowStep, RowBand* bands,
                              std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    RowBand& b = bands[i];
    // Up to the band before and down to the band after, which it then joins:
    // no row is compared for two bands.
    const std::int32_t above = i > 0 ? bands[i - 1].bottom : 0;
    const std::int32_t below = i + 1 < count ? bands[i + 1].top : s.height;
    while (b.top > above && AnyRowDiffers(s, rows, b.top - rowStep, b.top))
      b.top = b.top - rowStep < above ? above : b.top - rowStep;
    while (b.bottom < below && AnyRowDiffers(s, rows, b.bottom, b.bottom + rowStep))
      b.bottom = b.bottom + rowStep > below ? below : b.bottom + rowStep;
  }
  return JoinBands(bands, count, rowStep);
}

bool BandEdgeDiffers(const CaptureSurface& s, const ScreenRows& rows, const RowBand& band) {
  return (band.top > 0 && RowDiffers(s, rows, band.top)) ||
         (band.bottom < s.height && RowDiffers(s, rows, band.bottom - 1));
}

}  // namespace korv
