#pragma once
// Change detection over a capture surface: compare sampled rows with the
// reference image, build runs of changed 16-pixel columns, store them into a
// bounded rectangle list, drop contained entries, convert to pixels.
#include <cstddef>
#include <cstdint>

namespace korv {

// Same layout as a Win32 RECT: right and bottom exclusive.
struct ChangeRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const ChangeRect&, const ChangeRect&) = default;
};

inline constexpr int kMaxRects = 500;

struct RectList {
  ChangeRect entries[kMaxRects];
  std::int32_t count = 0;
  void Clear() { count = 0; }
};

// Index of the first byte in [from, to) where a and b differ, or `to`.
std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from,
                            std::size_t to);

// Stores run R (columns, rows) into the list with the widen-right,
// widen-left, extend-down and contained rules, tried in that order on every
// entry; an unmatched run is appended. A full list takes the run into its
// last entry as the bounding rectangle, so no change is dropped.
void StoreRun(RectList& rects, const ChangeRect& run, std::int32_t rowStep);

// Compares one sampled row with its reference over `stride` bytes and stores
// every run it finds for screen row y (top y - rowStep, bottom y + rowStep).
// Returns true when the row differs.
bool CompareRow(const std::uint8_t* sample, const std::uint8_t* reference, std::int32_t stride,
                std::int32_t bytesPerColumn, std::int32_t y, std::int32_t rowStep, RectList& rects);

// Removes every entry contained in another; of two equal entries the first
// stays.
void RemoveContainedRects(RectList& rects);

// Columns to pixels, then clamping: left and top to 0, bottom to the screen
// height, and a right edge beyond screenWidth - 17 to screenWidth.
void ConvertToPixels(ChangeRect& r, std::int32_t screenWidth, std::int32_t screenHeight);

// The capture surface as the engine lays it out: 2H + 1 rows, bottom-up, the
// reference row of screen row y at surface row y + 1 and its sample row at
// surface row H + 1 + y.
struct CaptureSurface {
  std::uint8_t* bits = nullptr;
  std::int32_t width = 0;   // screen pixels
  std::int32_t height = 0;  // screen rows (H)
  std::int32_t stride = 0;
  std::int32_t bitDepth = 0;

  std::uint8_t* ReferenceRow(std::int32_t y) const {
    return bits + static_cast<std::ptrdiff_t>(2 * height - 1 - y) * stride;
  }
  std::uint8_t* SampleRow(std::int32_t y) const {
    return bits + static_cast<std::ptrdiff_t>(height - 1 - y) * stride;
  }
};

// Screen rows held apart from the capture surface (a copy of the whole
// screen), bottom-up with the surface's stride: screen row y starts at
// bits + (height - 1 - y) * stride.
struct ScreenRows {
  const std::uint8_t* bits = nullptr;
  std::int32_t height = 0;
  std::int32_t stride = 0;

  const std::uint8_t* Row(std::int32_t y) const {
    return bits + static_cast<std::ptrdiff_t>(height - 1 - y) * stride;
  }
};

// A run of screen rows [top, bottom).
struct RowBand {
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const RowBand&, const RowBand&) = default;
};

// Rows sampled with this phase: phase, phase + rowStep, ... below height.
// Runs the comparison over all of them, top to bottom, into `rects` (which is
// cleared first). Returns the number of differing rows.
std::int32_t FindChanges(const CaptureSurface& surface, std::int32_t phase, std::int32_t rowStep,
                         RectList& rects);
// The same with the sampled rows taken from `samples` instead of the
// surface's sample rows.
std::int32_t FindChanges(const CaptureSurface& surface, const ScreenRows& samples, std::int32_t phase,
                         std::int32_t rowStep, RectList& rects);

// The rows that changed sampled rows stand for, as bands top to bottom: a
// sampled row y that differs in `samples` stands for [y - rowStep,
// y + rowStep) (clamped), and bands are joined where fewer than 2 * rowStep
// rows lie between them, since the regions found in them may be joined
// across such a gap. At most `capacity` bands (the last one then reaches the
// last such row); returns how many.
std::int32_t FindChangedBands(const CaptureSurface& surface, const ScreenRows& samples, std::int32_t phase,
                              std::int32_t rowStep, RowBand* bands, std::int32_t capacity);

// Where every row is at hand (`rows`, a whole-screen read): widens each band
// by rowStep rows at a time while a row of the next rowStep rows beyond it
// differs, so that a change that goes on between sampled rows that did not
// change is found whole; then joins bands as FindChangedBands does. Returns
// the number of bands.
std::int32_t GrowChangedBands(const CaptureSurface& surface, const ScreenRows& rows, std::int32_t rowStep,
                              RowBand* bands, std::int32_t count);

// Whether the first or the last row of a band differs: the change may go on
// beyond it.
bool BandEdgeDiffers(const CaptureSurface& surface, const ScreenRows& rows, const RowBand& band);

// Every row of the bands compared in full, taken from `rows`: for each
// sampled row y (phase, phase + rowStep, ...) whose rows [y - rowStep,
// y + rowStep) (clamped) lie in a band, the runs of 16-pixel columns that
// differ in any of those rows are stored for y (top y - rowStep, bottom
// y + rowStep). So a region's columns hold the whole change of its rows, not
// only of its sampled rows; rows outside the bands are not read. With one
// differing row in a band the regions are those of FindChanges. `rects` is
// cleared first; returns the number of sampled rows that stored runs.
std::int32_t FindBandChanges(const CaptureSurface& surface, const ScreenRows& rows, std::int32_t phase,
                             std::int32_t rowStep, const RowBand* bands, std::int32_t count, RectList& rects);

}  // namespace korv
