#include "capture/Highlights.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "capture/CursorRegions.h"

namespace korv {
namespace {

TEST(ClickTrail, APressShowsForItsFramesThenGoes) {
  ClickTrail trail;
  trail.Add({10, 20}, MouseButton::Left);
  for (int frame = 0; frame < kClickFrames; ++frame) {
    ASSERT_FALSE(trail.clicks().empty()) << frame;
    EXPECT_EQ(trail.clicks()[0].age, frame);
    EXPECT_EQ(trail.clicks()[0].button, MouseButton::Left);
    if (frame == 1) trail.Add({30, 40}, MouseButton::Right);
    trail.Advance();
  }
  ASSERT_EQ(trail.clicks().size(), 1u);  // the later one is left
  EXPECT_EQ(trail.clicks()[0].button, MouseButton::Right);
  EXPECT_EQ(trail.clicks()[0].age, kClickFrames - 1);
}

TEST(Highlights, RingCoverIsFullOnTheRingAndNoneAwayFromIt) {
  struct Case { int dx, dy; int want; } cases[] = {
      {10, 0, 255}, {0, -10, 255}, {6, 8, 255},  // on the ring
      {0, 0, 0}, {10 + kRingHalfWidth, 0, 0}, {0, 10 - kRingHalfWidth, 0}, {30, 30, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RingCover(c.dx, c.dy, 10), c.want) << c.dx << "," << c.dy;
  const int half = RingCover(10 + kRingHalfWidth / 2, 0, 10);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, 255);
}

TEST(Highlights, WhatEachPixelTakes) {
  HighlightScene scene;
  scene.pointerShown = true;
  scene.pointer = {100, 100};
  scene.clicks = {Click{{100, 100}, MouseButton::Left, 2}, Click{{100, 100}, MouseButton::Right, 0}};
  // Both presses at one place: the newest, the right one, shows.
  EXPECT_EQ(HighlightAt(scene, 100 + kClickRingRadius, 100).colour, kRightClickColour);
  EXPECT_EQ(HighlightAt(scene, 100 + kClickRingRadius, 100).alpha, kClickAlpha);
  EXPECT_EQ(HighlightAt(scene, 100, 100 - kPointerRingRadius).colour, kPointerColour);
  EXPECT_EQ(HighlightAt(scene, 100, 100 - kPointerRingRadius).alpha, kPointerAlpha);
  EXPECT_EQ(HighlightAt(scene, 100, 100).alpha, 0);

  // A press fades frame by frame.
  int last = 256;
  for (int age = 0; age < kClickFrames; ++age) {
    HighlightScene one;
    one.clicks = {Click{{50, 50}, MouseButton::Left, age}};
    const Paint p = HighlightAt(one, 50, 50 + kClickRingRadius);
    EXPECT_EQ(p.colour, kLeftClickColour);
    EXPECT_GT(p.alpha, 0);
    EXPECT_LT(p.alpha, last);
    last = p.alpha;
  }

  ChangeRect box;
  EXPECT_FALSE(HighlightBounds(HighlightScene{}, box));
  ASSERT_TRUE(HighlightBounds(scene, box));
  const int reach = kPointerRingRadius + kRingHalfWidth;
  EXPECT_EQ(box, (ChangeRect{100 - reach, 100 - reach, 101 + reach, 101 + reach}));
}

TEST(Highlights, BlendPixelAtEachDepth) {
  std::array<std::uint8_t, 1024> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[4 * i] = static_cast<std::uint8_t>(i);  // blue ramp, index 0 black
  }
  palette[4 * 7 + 2] = 255;  // index 7 pure red
  palette[4 * 7] = 0;
  const Paint red{{255, 0, 0}, 255};
  const Paint halfRed{{255, 0, 0}, 128};
  const Paint faint{{255, 0, 0}, 100};
  struct Case {
    const char* name;
    int depth;
    std::vector<std::uint8_t> before;
    Paint paint;
    std::vector<std::uint8_t> after;  // pixel 1 of the row
  } cases[] = {
      {"32 full", 32, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, red, {0, 0, 0, 0, 0, 0, 0xFF, 0}},
      {"32 half on white", 32, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, halfRed, {0, 0, 0, 0, 127, 127, 0xFF, 0}},
      {"24 full", 24, {0, 0, 0, 10, 20, 30}, red, {0, 0, 0, 0, 0, 0xFF}},
      {"24 none", 24, {0, 0, 0, 10, 20, 30}, Paint{}, {0, 0, 0, 10, 20, 30}},
      {"16 full on white", 16, {0, 0, 0xFF, 0x7F}, red, {0, 0, 0x00, 0x7C}},
      {"16 half on black", 16, {0, 0, 0, 0}, halfRed, {0, 0, 0x00, 0x40}},
      {"8 at least half", 8, {0, 3}, halfRed, {0, 7}},
      {"8 under half", 8, {0, 3}, faint, {0, 3}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> row = c.before;
    BlendPixel(row.data(), 1, c.depth, c.paint, palette.data());
    EXPECT_EQ(row, c.after) << c.name;
  }
}

TEST(Highlights, DrawingStaysInsideTheClipOnABottomUpSurface) {
  constexpr int kW = 64, kH = 48;
  HighlightScene scene;
  scene.clicks = {Click{{32, 24}, MouseButton::Left, 0}};
  for (int depth : {8, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    const int stride = ((kW * depth + 31) / 32) * 4;
    std::vector<std::uint8_t> bits(static_cast<size_t>(stride) * kH, 0x11);
    std::array<std::uint8_t, 1024> palette{};
    for (int i = 0; i < 256; ++i) palette[4 * i + 2] = static_cast<std::uint8_t>(i);
    HighlightTarget t{bits.data() + static_cast<std::ptrdiff_t>(kH - 1) * stride, -stride, kW, kH, depth,
                      palette.data()};
    const ChangeRect clip{24, 0, kW, 24};  // the upper half, right of x = 24
    DrawHighlights(scene, t, clip);
    const int bytes = depth / 8;
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint8_t* px = t.top + static_cast<std::ptrdiff_t>(y) * t.pitch + x * bytes;
        bool changed = false;
        for (int b = 0; b < bytes; ++b) changed = changed || px[b] != 0x11;
        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        (inside ? changedInside : changedOutside) += changed;
      }
    EXPECT_GT(changedInside, 20);
    EXPECT_EQ(changedOutside, 0);
  }
}

TEST(CursorRegions, HighlightsJoinTheCursorRegions) {
  const ChangeRect ring{80, 80, 150, 150};
  const ChangeRect lastRing{280, 180, 350, 250};
  struct Case {
    const char* name;
    CursorPoint last, now;
    bool has, had;
    bool hasOld;
    ChangeRect old;
    ChangeRect now_;
  } cases[] = {
      {"still, ring now and before", {100, 100}, {100, 100}, true, true, true, lastRing, {80, 80, 150, 150}},
      {"moved, ring before", {300, 200}, {100, 100}, true, true, true, {280, 180, 350, 250}, {80, 80, 150, 150}},
      {"moved, the old cursor beyond the ring", {340, 240}, {100, 100}, true, true, true, {280, 180, 372, 272},
       {80, 80, 150, 150}},
      {"ring gone", {100, 100}, {100, 100}, false, true, true, lastRing, {}},
      {"first ring", {100, 100}, {100, 100}, true, false, false, {}, {80, 80, 150, 150}},
  };
  for (const Case& c : cases) {
    const CursorFrame f{c.last, 7, c.now, 7, false, false};
    const CursorRegions r = DecideCursorRegions(f, 1920, 1080, 24, HighlightBoxes{c.has, ring, c.had, lastRing});
    EXPECT_EQ(r.hasOld, c.hasOld) << c.name;
    if (r.hasOld) {
      EXPECT_EQ(r.old, c.old) << c.name;
    }
    EXPECT_EQ(r.hasNew, c.has) << c.name;
    if (r.hasNew) {
      EXPECT_EQ(r.now, c.now_) << c.name;
    }
  }
}

}  // namespace
}  // namespace korv
