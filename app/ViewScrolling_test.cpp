#include "app/ViewScrolling.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(ViewScrolling, LayoutFitsClientArea) {
  // The designed window: client 616x420 (outer 632), screen 1920x1080.
  Box pic{0, 42, 552, 324}, hs{0, 368, 552, 16}, vs{554, 41, 16, 320};
  ScrollLayout l = LayoutView(616, 420, 632, pic, hs, vs, 1920, 1080);
  EXPECT_EQ(l.pictureBox.x, 0);
  EXPECT_EQ(l.pictureBox.y, 42);
  EXPECT_EQ(l.pictureBox.width, 600);
  EXPECT_EQ(l.pictureBox.height, 420 - 42 - 16);
  EXPECT_EQ(l.separatorWidth, 682);
  EXPECT_EQ(l.hScroll.x, 0);
  EXPECT_EQ(l.hScroll.y, 404);
  EXPECT_EQ(l.hScroll.width, 600);
  EXPECT_EQ(l.hScroll.height, 16);
  EXPECT_EQ(l.vScroll.x, 600);
  EXPECT_EQ(l.vScroll.y, 42);
  EXPECT_EQ(l.vScroll.width, 16);
  EXPECT_EQ(l.vScroll.height, 362);
  EXPECT_EQ(l.hMaximum, 1920 - 600 + 3);
  EXPECT_EQ(l.vMaximum, 1080 - 362 + 3);
}

TEST(ViewScrolling, MaximaFromTheAreaInsideTheBorder) {
  // A sunken border of 2 pixels each side: 600x362 outside, 596x358 inside.
  Box pic{0, 42, 552, 324}, hs{0, 368, 552, 16}, vs{554, 41, 16, 320};
  ScrollLayout l = LayoutView(616, 420, 632, pic, hs, vs, 1920, 1080, 4, 4);
  EXPECT_EQ(l.pictureBox.width, 600);
  EXPECT_EQ(l.hMaximum, 1920 - 596 + 3);
  EXPECT_EQ(l.vMaximum, 1080 - 358 + 3);
}

TEST(ViewScrolling, MarginAndOverhangScaleWithTheDpi) {
  // The designed client area at each DPI; scroll ranges stay in canvas pixels.
  const struct {
    int dpi, margin, overhang;
  } cases[] = {{96, 16, 50}, {120, 20, 63}, {144, 24, 75}, {192, 32, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    const int cw = 616 * c.dpi / 96, ch = 420 * c.dpi / 96, top = 42 * c.dpi / 96;
    Box pic{0, top, 552, 324}, hs{0, 368, 552, c.margin}, vs{554, 41, c.margin, 320};
    ScrollLayout l = LayoutView(cw, ch, cw + 16, pic, hs, vs, 1920, 1080, 0, 0, c.dpi);
    EXPECT_EQ(l.pictureBox.width, cw - c.margin);
    EXPECT_EQ(l.pictureBox.height, ch - top - c.margin);
    EXPECT_EQ(l.separatorWidth, cw + 16 + c.overhang);
    EXPECT_EQ(l.hScroll.y, ch - c.margin);
    EXPECT_EQ(l.vScroll.x, cw - c.margin);
    EXPECT_EQ(l.hMaximum, 1920 - (cw - c.margin) + 3);
    EXPECT_EQ(l.vMaximum, 1080 - (ch - top - c.margin) + 3);
  }
}

TEST(ViewScrolling, ViewLargerThanCanvasGivesNegativeMaximum) {
  Box pic{0, 42, 552, 324}, hs{0, 368, 552, 16}, vs{554, 41, 16, 320};
  ScrollLayout l = LayoutView(2016, 1200, 2032, pic, hs, vs, 1920, 1080);
  EXPECT_EQ(l.hMaximum, 1920 - 2000 + 3);
  EXPECT_EQ(l.vMaximum, 1080 - (1200 - 42 - 16) + 3);
  EXPECT_FALSE(CanvasFollows(1920, 2000));
  EXPECT_FALSE(CanvasFollows(1920, 1920));
  EXPECT_TRUE(CanvasFollows(1920, 1919));
}

TEST(ViewScrolling, WheelTargetByModifiers) {
  const struct {
    int mods;
    WheelTarget target;
  } cases[] = {
      {0, WheelTarget::Vertical}, {1, WheelTarget::Horizontal}, {2, WheelTarget::None},
      {3, WheelTarget::None},     {4, WheelTarget::None},       {5, WheelTarget::None},
      {7, WheelTarget::None},
  };
  for (const auto& c : cases) EXPECT_EQ(WheelTargetFor(c.mods), c.target) << c.mods;
}

TEST(ViewScrolling, WheelSteps) {
  const struct {
    int pos, min, max, d, want;
  } cases[] = {
      {0, 0, 100, -1, 20},    // towards the user: down by one step
      {0, 0, 100, -5, 20},    // the step does not grow with d
      {90, 0, 100, -1, 100},  // past the end stops at the maximum
      {80, 0, 100, -1, 100},  // reaching it exactly
      {100, 0, 100, 1, 80},
      {10, 0, 100, 1, 0},     // past the start stops at the minimum
      {20, 0, 100, 3, 0},
      {50, 0, 100, 0, 50},    // less than a notch: nothing
      {0, 0, -77, -1, -77},   // view larger than the canvas: kept at the maximum
  };
  for (const auto& c : cases)
    EXPECT_EQ(WheelPosition(c.pos, c.min, c.max, c.d), c.want) << c.pos << " " << c.d;
}

TEST(ViewScrolling, WheelDistanceTruncates) {
  const struct {
    int raw, d;
  } cases[] = {{120, 1}, {-120, -1}, {240, 2}, {119, 0}, {-60, 0}, {-239, -1}};
  for (const auto& c : cases) EXPECT_EQ(WheelDistance(c.raw), c.d) << c.raw;
}

}  // namespace
}  // namespace korv
