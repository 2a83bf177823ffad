/*
 * Checks the cursor region rules with tables of cases on a 1920 x 1080 screen: first which boxes
 * are sent, then clamping and alignment alone, then both together, and last the edges of the two
 * box tests. A case's name or input goes into the failure message, so a failing row can be found.
 */
#include "capture/CursorRegions.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

constexpr int W = 1920, H = 1080;

TEST(CursorRegions, Decisions) {
  struct Case {
    const char* name;
    CursorPoint last, now;
    std::uintptr_t lastHandle, handle;
    bool covered, touched;
    bool hasOld, hasNew;
  } cases[] = {
      {"still", {100, 100}, {100, 100}, 7, 7, false, false, false, false},
      {"moved", {100, 100}, {300, 200}, 7, 7, false, false, true, true},
      {"shape changed", {100, 100}, {100, 100}, 7, 8, false, false, false, true},
      {"moved, old place in a region", {100, 100}, {300, 200}, 7, 7, true, false, false, true},
      {"still, region meets it", {100, 100}, {100, 100}, 7, 7, false, true, false, true},
      {"moved off screen", {100, 100}, {2000, 500}, 7, 7, false, false, true, false},
  };
  // The last row moves to x 2000: right is cut to 1920, below left, so only the old box is sent.
  for (const Case& c : cases) {
    CursorFrame f{c.last, c.lastHandle, c.now, c.handle, c.covered, c.touched};
    // 24 bits keeps alignment out of this table, so each box that is sent must be exactly 32 wide
    // and high.
    CursorRegions r = DecideCursorRegions(f, W, H, 24);
    EXPECT_EQ(r.hasOld, c.hasOld) << c.name;
    EXPECT_EQ(r.hasNew, c.hasNew) << c.name;
    if (r.hasOld) {
      EXPECT_EQ(r.old, (ChangeRect{c.last.x, c.last.y, c.last.x + 32, c.last.y + 32})) << c.name;
    }
    if (r.hasNew) {
      EXPECT_EQ(r.now, (ChangeRect{c.now.x, c.now.y, c.now.x + 32, c.now.y + 32})) << c.name;
    }
  }
}

TEST(CursorRegions, ClampingAndAlignment) {
  struct Case { ChangeRect in; int bits; bool kept; ChangeRect out; } cases[] = {
      {{-10, -5, 22, 27}, 24, true, {0, 0, 22, 27}},
      {{1900, 1070, 1932, 1102}, 32, true, {1900, 1070, 1920, 1080}},
      {{13, 40, 45, 72}, 1, true, {8, 40, 45, 72}},
      {{13, 40, 45, 72}, 4, true, {12, 40, 45, 72}},
      {{13, 40, 45, 72}, 8, true, {13, 40, 45, 72}},
      {{-3, 0, 29, 32}, 1, true, {0, 0, 29, 32}},
      {{1920, 10, 1952, 42}, 24, false, {}},
      {{10, 1085, 42, 1117}, 24, false, {}},
      {{-40, 10, -8, 42}, 24, false, {}},
  };
  // The row with left -3 at 1 bit expects 0, not -8, which holds because the clamp runs before the
  // rounding. A box at x 1920 is cut to no width and dropped; its `out` isn't compared.
  for (const Case& c : cases) {
    ChangeRect r = c.in;
    EXPECT_EQ(ClampCursorRegion(r, W, H, c.bits), c.kept) << c.in.left << "@" << c.bits;
    if (c.kept) {
      EXPECT_EQ(r, c.out) << c.in.left << "@" << c.bits;
    }
  }
}

TEST(CursorRegions, OldAndNewBoxesAreClampedAndAligned) {
  CursorFrame f{{-4, -6}, 1, {13, 50}, 1, false, false};
  CursorRegions r = DecideCursorRegions(f, W, H, 1);
  ASSERT_TRUE(r.hasOld);
  ASSERT_TRUE(r.hasNew);
  EXPECT_EQ(r.old, (ChangeRect{0, 0, 28, 26}));
  // Left drops from 13 to 8 while right stays 45, so the box grows to 37 wide.
  EXPECT_EQ(r.now, (ChangeRect{8, 50, 45, 82}));
}

TEST(CursorRegions, BoxAgainstRegion) {
  const ChangeRect t{100, 100, 200, 200};
  EXPECT_TRUE(CursorBoxInside(t, {100, 100}));
  // 168 + 32 is 200, still inside as the far edge counts; 169 would end at 201.
  EXPECT_TRUE(CursorBoxInside(t, {168, 168}));
  EXPECT_FALSE(CursorBoxInside(t, {169, 100}));
  EXPECT_FALSE(CursorBoxInside(t, {99, 100}));
  EXPECT_TRUE(CursorBoxTouches(t, {68, 68}));    // corners meet
  EXPECT_TRUE(CursorBoxTouches(t, {200, 200}));
  // 67 + 32 is 99, one short of the left edge.
  EXPECT_FALSE(CursorBoxTouches(t, {67, 150}));
  EXPECT_FALSE(CursorBoxTouches(t, {150, 201}));
}

}  // namespace
}  // namespace korv
