#include "capture/ChangeDetector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace korv {
namespace {

// A screen of W x H pixels at `bits` per pixel beside a capture surface laid
// out as the engine's; Frame() samples, detects, converts and refreshes.
struct Sim {
  // stride must stay declared before screen and surface, whose initialisers use it to size the
  // buffers. Both start zeroed, so an untouched screen matches the reference.
  std::int32_t w, h, bits, stride;
  std::vector<std::uint8_t> screen;   // top-down rows
  std::vector<std::uint8_t> surface;  // 2h + 1 rows, bottom-up
  Sim(std::int32_t width, std::int32_t height, std::int32_t bitDepth)
      : w(width), h(height), bits(bitDepth),
        stride(((width * bitDepth + 31) >> 5) << 2),
        screen(static_cast<size_t>(stride) * height),
        surface(static_cast<size_t>(stride) * (2 * height + 1)) {}
  CaptureSurface View() { return {surface.data(), w, h, stride, bits}; }
  std::uint8_t* Screen(int y) { return screen.data() + static_cast<size_t>(y) * stride; }
  // Alters only the first byte of the pixel, so at 24 or 32 bits a single differing byte must be
  // enough to report its column.
  void SetByte(int x, int y, std::uint8_t v) { Screen(y)[x * bits / 8] = v; }

  std::vector<ChangeRect> Frame(int phase, int rowStep) {
    CaptureSurface s = View();
    // Only rows of this phase are refreshed; the other sample rows keep old content, which the
    // detector does not read at this phase.
    for (int y = phase; y < h; y += rowStep) std::memcpy(s.SampleRow(y), Screen(y), stride);
    RectList list;
    FindChanges(s, phase, rowStep, list);
    RemoveContainedRects(list);
    std::vector<ChangeRect> out;
    for (int i = 0; i < list.count; ++i) {
      ChangeRect t = list.entries[i];
      // Works on a copy and must precede the refresh below: the clamping keeps y inside the screen
      // and reference buffers.
      ConvertToPixels(t, w, h);
      // Copies unsampled rows of the rectangle too, so changes there count as delivered.
      for (int y = t.top; y < t.bottom; ++y) {
        const int from = t.left * bits / 8;
        const int to = std::min(stride, (t.right * bits + 7) / 8);
        std::memcpy(s.ReferenceRow(y) + from, Screen(y) + from, to - from);
      }
      out.push_back(t);
    }
    return out;
  }
};

TEST(ChangeDetector, FirstDifference) {
  const std::uint8_t a[20] = {};
  // Position 7 ends the first word, 8 starts the second and 19 lies in the byte-wise tail. The
  // last two cases put the difference just before from and exactly at to, where it must be
  // ignored.
  struct Case { int at; size_t from, to, expect; } cases[] = {
      {-1, 0, 20, 20}, {0, 0, 20, 0}, {7, 0, 20, 7}, {8, 0, 20, 8}, {19, 0, 20, 19},
      {5, 6, 20, 20}, {12, 3, 12, 12},
  };
  for (const Case& c : cases) {
    std::uint8_t b[20] = {};
    if (c.at >= 0) b[c.at] = 1;
    EXPECT_EQ(FirstDifference(a, b, c.from, c.to), c.expect) << c.at;
  }
}

TEST(ChangeDetector, OnePixelChangeOnSampledRow) {
  // Pixel 37 lies in column 2, giving 32 to 48, and row 40 with step 10 gives 30 to 50. Row 3 with
  // step 10 would start at -7 and is clamped to 0.
  struct Case { int x, y, rowStep; ChangeRect expect; } cases[] = {
      {37, 40, 10, {32, 30, 48, 50}},
      {0, 40, 10, {0, 30, 16, 50}},
      {15, 5, 5, {0, 0, 16, 10}},      // clamped at the top
      {200, 3, 10, {192, 0, 208, 13}},  // phase 3
      {100, 95, 5, {96, 90, 112, 100}}, // clamped at the bottom
  };
  for (const Case& c : cases) {
    for (int bits : {8, 16, 24, 32}) {
      Sim sim(320, 100, bits);
      sim.SetByte(c.x, c.y, 0x5A);
      auto regions = sim.Frame(c.y % c.rowStep, c.rowStep);
      ASSERT_EQ(regions.size(), 1u) << c.x << "," << c.y << " @" << bits;
      EXPECT_EQ(regions[0], c.expect) << c.x << "," << c.y << " @" << bits;
    }
  }
}

TEST(ChangeDetector, UnsampledRowIsFoundByALaterPhase) {
  Sim sim(160, 60, 8);
  // Phase 0 samples rows 20 and 30 and phase 5 samples 15 and 25, so both miss row 23; phase 3
  // hits it and reports 23 - 10 to 23 + 10.
  sim.SetByte(20, 23, 9);
  EXPECT_TRUE(sim.Frame(0, 10).empty());
  EXPECT_TRUE(sim.Frame(5, 10).empty());
  auto regions = sim.Frame(3, 10);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0], (ChangeRect{16, 13, 32, 33}));
  EXPECT_TRUE(sim.Frame(3, 10).empty());  // the reference now holds it
}

// The first change is the first byte of its column and the second the last byte of its own, so
// whole columns must be reported. With gap 4 the second is column 7, still within right edge 3
// plus 4; gap 5 makes it column 8 and splits the run.
TEST(ChangeDetector, UnchangedColumnsBetweenTwoChanges) {
  // Changes in column 2 and in column 2 + gap + 1.
  struct Case { int gap; size_t regions; } cases[] = {{0, 1}, {3, 1}, {4, 1}, {5, 2}, {9, 2}};
  for (const Case& c : cases) {
    Sim sim(640, 50, 8);
    sim.SetByte(2 * 16, 20, 1);
    sim.SetByte((2 + c.gap + 1) * 16 + 15, 20, 1);
    auto regions = sim.Frame(0, 10);
    ASSERT_EQ(regions.size(), c.regions) << c.gap;
    if (c.regions == 1) {
      EXPECT_EQ(regions[0], (ChangeRect{32, 10, (2 + c.gap + 2) * 16, 30})) << c.gap;
    } else {
      EXPECT_EQ(regions[0], (ChangeRect{32, 10, 48, 30}));
      EXPECT_EQ(regions[1], (ChangeRect{(3 + c.gap) * 16, 10, (4 + c.gap) * 16, 30}));
    }
  }
}

TEST(ChangeDetector, ConsecutiveSampledRowsGrowOneRegion) {
  Sim sim(320, 200, 16);
  // Rows 40, 60, 80, 100 and 120 are sampled. The first gives 20 to 60, and each later one moves
  // the bottom down by 20 until it reaches 140.
  for (int y = 40; y <= 120; ++y) sim.SetByte(70, y, 3);
  auto regions = sim.Frame(0, 20);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0], (ChangeRect{64, 20, 80, 140}));
}

TEST(ChangeDetector, RightEdgeRule) {
  // Column 118 of 1920 ends at 1904, beyond 1903, and is widened to the screen edge; column 60 of
  // 1000 ends at 976, below 983, and is kept.
  struct Case { int width, column, right; } cases[] = {
      {1920, 117, 1888}, {1920, 118, 1920}, {1920, 119, 1920}, {1000, 61, 1000}, {1000, 60, 976},
  };
  for (const Case& c : cases) {
    Sim sim(c.width, 40, 32);
    sim.SetByte(c.column * 16 + 3, 10, 0xFF);
    auto regions = sim.Frame(0, 10);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].left, c.column * 16);
    EXPECT_EQ(regions[0].right, c.right) << c.width << " col " << c.column;
  }
}

TEST(ChangeDetector, LowDepthColumns) {
  // 16 pixels are 2 bytes at 1 bit and 8 bytes at 4 bits.
  for (int bits : {1, 4}) {
    Sim sim(256, 30, bits);
    // Pixel 100 is in byte 12 at 1 bit and byte 50 at 4 bits; divided by 2 and 8 bytes per column,
    // both give column 6.
    sim.Screen(10)[(100 * bits) / 8] = 0x80;
    auto regions = sim.Frame(0, 5);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0], (ChangeRect{96, 5, 112, 15})) << bits;
  }
}

TEST(ChangeDetector, StoreRunRules) {
  // The step is 10 in each case. "widen left" passes through three rules on one entry: right goes
  // from 8 to 9, left from 5 to 2, then bottom from 20 to 30. "too far down" sits right at the
  // limit, since bottom 20 is not above 60 - 40.
  struct Case { const char* name; std::vector<ChangeRect> before; ChangeRect run; std::vector<ChangeRect> after; } cases[] = {
      {"widen right", {{2, 0, 5, 20}}, {3, 10, 8, 30}, {{2, 0, 8, 30}}},
      {"widen left", {{5, 0, 8, 20}}, {2, 10, 9, 30}, {{2, 0, 9, 30}}},
      {"extend down", {{4, 0, 6, 20}}, {5, 10, 6, 30}, {{4, 0, 6, 30}}},
      {"widen right, then down", {{4, 0, 6, 20}}, {5, 10, 7, 30}, {{4, 0, 7, 30}}},
      {"contained", {{0, 0, 50, 100}}, {5, 10, 7, 30}, {{0, 0, 50, 100}}},
      {"too far right", {{0, 0, 2, 20}}, {9, 10, 10, 30}, {{0, 0, 2, 20}, {9, 10, 10, 30}}},
      {"too far down", {{4, 0, 6, 20}}, {4, 40, 6, 60}, {{4, 0, 6, 20}, {4, 40, 6, 60}}},
      {"second entry", {{0, 0, 1, 20}, {20, 0, 22, 20}}, {21, 10, 23, 30}, {{0, 0, 1, 20}, {20, 0, 23, 30}}},
  };
  for (const Case& c : cases) {
    RectList list;
    for (const ChangeRect& r : c.before) list.entries[list.count++] = r;
    StoreRun(list, c.run, 10);
    ASSERT_EQ(list.count, static_cast<int>(c.after.size())) << c.name;
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(list.entries[i], c.after[i]) << c.name << " " << i;
  }
}

// Every changed pixel of a sampled row must lie in a region of that frame;
// otherwise it is not sent until a later phase samples its row again.
TEST(ChangeDetector, EveryChangedPixelOfASampledRowIsCovered) {
  // One region need not hold everything. In "staircase left" the entry grows from 40-42 to 37-42
  // and 34-42 (right exclusive), but the last run, 31-35, ends 7 columns short of its right edge
  // and becomes a second entry.
  struct Case { const char* name; int rowStep; std::vector<std::vector<int>> changedColumns; } cases[] = {
      {"run starts left of the entry", 2, {{10, 11, 12}, {7, 8, 9, 10, 11, 12, 13, 14}}},
      {"run ends right of the entry", 2, {{10, 11, 12, 13, 14}, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}},
      {"shifted both ways", 1, {{20, 21}, {17, 18, 19, 20, 21, 22, 23, 24}, {16, 25}}},
      {"staircase left", 1, {{40, 41}, {37, 38, 39, 40}, {34, 35, 36, 37}, {31, 32, 33, 34}}},
      {"staircase right", 1, {{40, 41}, {41, 42, 43, 44}, {44, 45, 46, 47}, {47, 48, 49, 50}}},
  };
  for (const Case& c : cases) {
    Sim sim(1024, 64, 16);
    for (size_t i = 0; i < c.changedColumns.size(); ++i)
      for (int col : c.changedColumns[i]) sim.SetByte(col * 16 + 3, 8 + static_cast<int>(i) * c.rowStep, 0x5a);
    const std::vector<ChangeRect> regions = sim.Frame(0, c.rowStep);
    for (size_t i = 0; i < c.changedColumns.size(); ++i) {
      const int y = 8 + static_cast<int>(i) * c.rowStep;
      for (int col : c.changedColumns[i]) {
        const int x = col * 16 + 3;
        bool covered = false;
        for (const ChangeRect& r : regions) covered |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        EXPECT_TRUE(covered) << c.name << ": pixel " << x << "," << y;
      }
    }
  }
}

TEST(ChangeDetector, FullListMergesIntoLastEntry) {
  RectList list;
  // Neighbours are 10 columns apart, beyond the tolerance of 4, so each run takes its own entry
  // and the last is 4990 to 4991.
  for (int i = 0; i < kMaxRects; ++i) StoreRun(list, {i * 10, 0, i * 10 + 1, 2}, 1);
  ASSERT_EQ(list.count, kMaxRects);
  StoreRun(list, {6000, 50, 6001, 60}, 1);
  EXPECT_EQ(list.count, kMaxRects);
  EXPECT_EQ(list.entries[kMaxRects - 1], (ChangeRect{4990, 0, 6001, 60}));
  EXPECT_EQ(list.entries[0], (ChangeRect{0, 0, 1, 2}));
}

TEST(ChangeDetector, RemoveContainedRects) {
  // The expected order follows from filling gaps with the last entry. In "chain" the second entry
  // removes the first, whose place the disjoint one takes; the largest then removes the second and
  // moves into its slot.
  struct Case { const char* name; std::vector<ChangeRect> in; std::vector<ChangeRect> out; } cases[] = {
      {"equal entries keep the first", {{0, 0, 10, 10}, {5, 5, 6, 6}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"disjoint stay", {{0, 0, 2, 2}, {5, 5, 6, 6}}, {{0, 0, 2, 2}, {5, 5, 6, 6}}},
      {"container last", {{1, 1, 2, 2}, {3, 3, 4, 4}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"chain", {{2, 2, 3, 3}, {1, 1, 4, 4}, {0, 0, 5, 5}, {20, 0, 21, 1}}, {{20, 0, 21, 1}, {0, 0, 5, 5}}},
  };
  for (const Case& c : cases) {
    RectList list;
    for (const ChangeRect& r : c.in) list.entries[list.count++] = r;
    RemoveContainedRects(list);
    std::vector<ChangeRect> got(list.entries, list.entries + list.count);
    EXPECT_EQ(got, c.out) << c.name;
  }
}

TEST(ChangeDetector, EqualEntriesKeepTheFirstMet) {
  // Entries equal in place but told apart by their position in the list.
  RectList list;
  list.entries[list.count++] = {0, 0, 8, 8};
  list.entries[list.count++] = {1, 1, 2, 2};
  list.entries[list.count++] = {0, 0, 8, 8};
  list.entries[list.count++] = {30, 30, 31, 31};
  // The first entry removes {1, 1, 2, 2}, whose slot takes the disjoint last entry, and then its
  // own duplicate at index 2.
  RemoveContainedRects(list);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entries[0], (ChangeRect{0, 0, 8, 8}));
  EXPECT_EQ(list.entries[1], (ChangeRect{30, 30, 31, 31}));
}

}  // namespace
}  // namespace korv

namespace korv {
namespace {

// A reference of zeros, 64 columns of 16 pixels at 16 bits by 100 rows, and a
// screen that differs from it at the given (column, row) places.
struct BandScreen {
  static constexpr int kW = 1024, kH = 100, kBits = 16;
  Sim sim{kW, kH, kBits};
  explicit BandScreen(const std::vector<std::pair<int, int>>& changed) {
    for (const auto& [column, row] : changed) sim.SetByte(column * 16 + 5, row, 0x77);
  }
  CaptureSurface Sampled(int phase, int rowStep) {
    CaptureSurface s = sim.View();
    for (int y = phase; y < kH; y += rowStep) std::memcpy(s.SampleRow(y), sim.Screen(y), sim.stride);
    return s;
  }
  // The bands of the sampled rows, then the regions of their whole rows.
  std::vector<ChangeRect> Regions(int phase, int rowStep, bool grow = false) {
    const CaptureSurface s = Sampled(phase, rowStep);
    const std::vector<std::uint8_t> whole = WholeRead();
    const ScreenRows rows{whole.data(), kH, sim.stride};
    RowBand bands[kH];
    int n = FindChangedBands(s, ScreenRows{s.bits, s.height, s.stride}, phase, rowStep, bands, kH);
    if (grow) n = GrowChangedBands(s, rows, rowStep, bands, n);
    RectList list;
    FindBandChanges(s, rows, phase, rowStep, bands, n, list);
    return std::vector<ChangeRect>(list.entries, list.entries + list.count);
  }
  // The screen's rows as a whole-screen read holds them (bottom-up).
  std::vector<std::uint8_t> WholeRead() {
    std::vector<std::uint8_t> rows(static_cast<size_t>(sim.stride) * kH);
    for (int y = 0; y < kH; ++y) std::memcpy(rows.data() + static_cast<size_t>(kH - 1 - y) * sim.stride, sim.Screen(y), sim.stride);
    return rows;
  }
};

TEST(ChangeDetector, BandChangesCompareEveryRowOfAChangedBand) {
  struct Case {
    const char* name;
    int phase, rowStep;
    std::vector<std::pair<int, int>> changed;  // (column, row)
    std::vector<ChangeRect> want;              // columns and rows, as stored
  } cases[] = {
      {"one changed row: the regions of the sampled rows", 0, 10, {{3, 20}}, {{3, 10, 4, 30}}},
      {"a change between sampled rows, in other columns", 0, 10, {{3, 20}, {40, 25}}, {{3, 10, 4, 30}, {40, 10, 41, 30}}},
      {"near columns of two rows make one run", 0, 10, {{3, 20}, {7, 14}}, {{3, 10, 8, 30}}},
      {"rows of two changed samples, one band", 0, 10, {{1, 20}, {1, 30}, {60, 27}}, {{1, 10, 2, 40}, {60, 10, 61, 40}}},
      {"a band at the top is clamped", 0, 10, {{0, 0}, {7, 5}}, {{0, -10, 1, 10}, {7, -10, 8, 10}}},
      {"a band at the bottom is clamped", 4, 10, {{9, 94}, {20, 99}}, {{9, 84, 10, 104}, {20, 84, 21, 104}}},
      {"every row at row step 1", 0, 1, {{5, 50}, {30, 51}}, {{5, 49, 6, 52}, {30, 50, 31, 52}}},
  };
  for (const Case& c : cases) {
    BandScreen screen(c.changed);
    EXPECT_EQ(screen.Regions(c.phase, c.rowStep), c.want) << c.name;
    // Growing changes nothing where no change goes on beyond a band.
    EXPECT_EQ(screen.Regions(c.phase, c.rowStep, true), c.want) << c.name << ", grown";
  }
}

// Rows outside every changed band are left to the phase: a change on rows
// whose sampled rows are the same is found when a phase samples it, or, where
// the whole screen was read, when a band it goes on from grows over it.
TEST(ChangeDetector, BandChangesLeaveUnsampledChangesToTheirPhase) {
  struct Case {
    const char* name;
    int phase;
    bool grow;
    std::vector<std::pair<int, int>> changed;
    std::vector<ChangeRect> want;
  } cases[] = {
      {"sampled rows 20 and 30 unchanged", 0, false, {{40, 25}}, {}},
      {"growing does not start without a band", 0, true, {{40, 25}}, {}},
      {"phase 5 samples row 25", 5, false, {{40, 25}}, {{40, 15, 41, 35}}},
      {"a change below a band, beyond its sampled rows", 0, false, {{3, 20}, {3, 31}, {9, 45}}, {{3, 10, 4, 30}}},
      {"grown down over it", 0, true, {{3, 20}, {3, 31}, {9, 45}}, {{3, 10, 4, 50}, {9, 30, 10, 50}}},
      {"grown up over a change above", 0, true, {{3, 50}, {3, 38}}, {{3, 30, 4, 60}}},
      {"growing stops at a row step of unchanged rows", 0, true, {{3, 50}, {3, 38}, {3, 15}}, {{3, 30, 4, 60}}},
      {"two bands grown into one", 0, true, {{3, 20}, {3, 31}, {3, 45}, {3, 70}}, {{3, 10, 4, 80}}},
  };
  for (const Case& c : cases) {
    BandScreen screen(c.changed);
    EXPECT_EQ(screen.Regions(c.phase, 10, c.grow), c.want) << c.name;
  }
}

TEST(ChangeDetector, ChangedBandsHoldTheRowsOfEveryRegion) {
  struct Case {
    const char* name;
    int phase;
    std::vector<int> changedRows;
    int capacity;
    std::vector<RowBand> want;
  } cases[] = {
      {"nothing changed", 0, {}, 12, {}},
      {"one sampled row", 0, {20}, 12, {{10, 30}}},
      {"neighbouring sampled rows", 0, {20, 30}, 12, {{10, 40}}},
      {"a gap the regions may span", 0, {20, 50}, 12, {{10, 60}}},
      {"a gap of two row steps", 0, {20, 60}, 12, {{10, 30}, {50, 70}}},
      {"clamped at top and bottom", 0, {0, 90}, 12, {{0, 10}, {80, 100}}},
      {"a full list widens its last band", 0, {20, 60}, 1, {{10, 70}}},
      {"an unsampled change is no band", 5, {20}, 12, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> changed;
    for (int row : c.changedRows) changed.push_back({2, row});
    BandScreen screen(changed);
    const CaptureSurface s = screen.Sampled(c.phase, 10);
    std::vector<RowBand> bands(static_cast<size_t>(c.capacity));
    const int n = FindChangedBands(s, ScreenRows{s.bits, s.height, s.stride}, c.phase, 10, bands.data(), c.capacity);
    EXPECT_EQ(std::vector<RowBand>(bands.begin(), bands.begin() + n), c.want) << c.name;
  }
}

}  // namespace
}  // namespace korv
