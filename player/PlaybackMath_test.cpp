/*
 * Runs the functions of PlaybackMath on fixed inputs, mostly as tables, with no window or message
 * loop needed. The rows sit where results tip over: truncation, rounding, clamping, empty
 * recordings and 32-bit limits. The speed functions depend on the state left by earlier clicks, so
 * Apply plays whole sequences of actions on one SpeedButtons and the test compares where they end.
 */
#include "player/PlaybackMath.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(PlaybackMath, ScaledPositionTruncatesExactly) {
  struct Case {
    std::int32_t scale, count, index, expected;
  } cases[] = {
      {100, 3, 1, 33},  {100, 3, 3, 100}, {100, 49, 49, 100},  // doubles give 99 here
      {100, 0, 0, 0},   {100, -1, 5, 0},  {100, 7, 0, 0},
      {5000, 3, 2, 3333}, {-5000, 3, 2, -3333},                // toward zero when negative
      {2000000000, 2, 2, 2000000000},                          // no 32-bit overflow
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the streamed inputs tell which row
    // failed.
    EXPECT_EQ(ScaledPosition(c.scale, c.count, c.index), c.expected)
        << c.scale << " " << c.count << " " << c.index;
  }
}

TEST(PlaybackMath, CaptionShowsElapsedAndTotal) {
  // 65000 ms are 1 minute and 5 seconds, and the seconds are not padded with a zero.
  EXPECT_EQ(TotalTimeText(65000), u"/1:5");
  // Half of 65000 is 32500 ms; the half second is dropped.
  EXPECT_EQ(PlayPositionCaption(1, 2, 65000), u"播放 0:32/1:5");
  EXPECT_EQ(PlayPositionCaption(2, 2, 65000), u"播放 1:5/1:5");
  // 3725000 * 3 / 4 = 2793750 ms, which is 46 minutes and 33.75 seconds. The hour appears only in
  // the total, where there is one.
  EXPECT_EQ(PlayPositionCaption(3, 4, 3725000), u"播放 46:33/1:2:5");
  // No frames and no duration still give a complete caption.
  EXPECT_EQ(PlayPositionCaption(0, 0, 0), u"播放 0:0/0:0");
}

TEST(PlaybackMath, WindowSizeFollowsScreenOrRecording) {
  // sw and sh are the screen, rw and rh the recording, w and h the expected window. 1920 * 10 / 11
  // = 1745.45 and 1080 * 100 / 111 = 972.97 are cut, not rounded.
  struct Case {
    std::int32_t sw, sh, rw, rh, w, h;
  } cases[] = {
      {1920, 1080, 800, 600, 800, 600},      // smaller: its own size
      {1920, 1080, 2400, 1400, 1745, 972},   // larger: 1/1.1 and 1/1.11 of the screen
      {1920, 1080, 1920, 1080, 1745, 972},   // equal counts as not smaller
      {1920, 1080, 800, 1400, 800, 972},     // each axis on its own
      {1100, 1110, 5000, 5000, 1000, 1000},  // exact fractions
  };
  for (const Case& c : cases) {
    const PixelSize s = PlayerWindowSize(c.sw, c.sh, c.rw, c.rh);
    EXPECT_EQ(s.width, c.w) << c.rw << "x" << c.rh;
    EXPECT_EQ(s.height, c.h) << c.rw << "x" << c.rh;
  }
}

TEST(PlaybackMath, ControlWindowSitsInLowerRightCorner) {
  // Without a dpi argument the distances 5 and 30 apply unscaled.
  const PixelPoint p = ControlWindowPosition(50, 50, 800, 600, 234, 72);
  EXPECT_EQ(p.x, 50 + 800 - 234 - 5);
  EXPECT_EQ(p.y, 50 + 600 - 72 - 30);
  // The distances from the corner are designed ones: rounded as MulDiv rounds.
  const struct {
    // 5 * 120 / 96 = 6.25 gives 6, but 30 * 120 / 96 = 37.5 gives 38; at 144 DPI, 7.5 gives 8.
    int dpi, right, bottom;
  } cases[] = {{120, 6, 38}, {144, 8, 45}, {192, 10, 60}};
  for (const auto& c : cases) {
    const PixelPoint q = ControlWindowPosition(50, 50, 800, 600, 351, 108, c.dpi);
    EXPECT_EQ(q.x, 50 + 800 - 351 - c.right) << c.dpi;
    EXPECT_EQ(q.y, 50 + 600 - 108 - c.bottom) << c.dpi;
  }
}

TEST(PlaybackMath, FrameWaitNeverNegative) {
  EXPECT_EQ(FrameWait(100, 500), 600);
  EXPECT_EQ(FrameWait(100, -500), 0);
  EXPECT_EQ(FrameWait(800, -500), 300);
  // The sum would pass the largest 32-bit value and stays at it instead.
  EXPECT_EQ(FrameWait(0x7FFFFFFF, 500), 0x7FFFFFFF);
}

enum Action { MenuSlow, MenuFast, ClickSlow, ClickFast };

// Starts with both buttons unchecked and plays each action on the state the one before left. For a
// toolbar click, s still holds the old state while the argument carries the new one.
SpeedButtons Apply(std::initializer_list<Action> actions) {
  SpeedButtons s;
  for (Action a : actions) {
    switch (a) {
      case MenuSlow: MenuSlowDown(s); break;
      case MenuFast: MenuSpeedUp(s); break;
      // The toolbar flips the clicked button before it reports the click.
      case ClickSlow: ToolbarSpeedClick(s, true, !s.slow); break;
      case ClickFast: ToolbarSpeedClick(s, false, !s.fast); break;
    }
  }
  return s;
}

TEST(PlaybackMath, AtMostOneSpeedButtonChecked) {
  struct Case {
    std::initializer_list<Action> actions;
    bool slow, fast;
    std::int32_t delta;
  } cases[] = {
      {{MenuFast, MenuSlow}, true, false, 500},
      {{MenuSlow, MenuFast}, false, true, -500},
      {{MenuSlow, MenuSlow}, false, false, 0},
      {{ClickFast, ClickSlow}, true, false, 500},
      {{ClickFast, ClickFast}, false, false, 0},
      {{ClickSlow, MenuFast}, false, true, -500},
      {{MenuFast, ClickFast}, false, false, 0},
  };
  // Both check states and the delay are compared, so a delay that no longer fits its button shows
  // up.
  for (const Case& c : cases) {
    const SpeedButtons s = Apply(c.actions);
    EXPECT_EQ(s.slow, c.slow);
    EXPECT_EQ(s.fast, c.fast);
    EXPECT_EQ(s.delta, c.delta);
  }
}

// 100 frames in 10000 ms take 100 ms each: frame 3 is at 300 ms, the aim is 5300 ms, and the
// result is frame 53. Without a duration, 30 frames of 100 ms span 3000 ms: frame 7 plus 1000 ms
// is frame 17, while plus 5000 ms runs past the end and gives 30.
TEST(PlaybackMath, SeeksGoByTheCaptionsTime) {
  struct Case {
    std::int32_t frame;
    std::int64_t stepMs;
    std::int32_t count, durationMs, intervalMs, expected;
  } cases[] = {
      {0, 5000, 100, 10000, 100, 50},    {50, 5000, 100, 10000, 100, 100},  {50, -5000, 100, 10000, 100, 0},
      {3, 5000, 100, 10000, 100, 53},    // from the time of frame 3, 0:0.3
      {99, 5000, 100, 10000, 100, 100},  {1, -5000, 100, 10000, 100, 0},   // kept within 0..count
      {4, 5000, 10, 100000, 100, 5},     // a step shorter than a frame still moves one
      {4, -5000, 10, 100000, 100, 3},
      {7, 5000, 30, 0, 100, 30},         // no duration: the interval counts
      {7, 1000, 30, 0, 100, 17},
      {3, 5000, 0, 10000, 100, 0},       // no frames
      {20, 5000, 600, 60000, 100, 70},   {20, -5000, 600, 60000, 100, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepFrames(c.frame, c.stepMs, c.count, c.durationMs, c.intervalMs), c.expected)
        << c.frame << " " << c.stepMs << " " << c.count << " " << c.durationMs;
  }
  EXPECT_EQ(TimeAtFrame(25, 100, 10000, 100), 2500);
  // With no duration the span is 30 * 100 = 3000 ms, and 3000 * 7 / 30 = 700.
  EXPECT_EQ(TimeAtFrame(7, 30, 0, 100), 700);
}

TEST(PlaybackMath, BarClicksPointAtTheNearestFrame) {
  // A quarter of the bar, x = 53, gives (53 * 100 * 2 + 212) / 424 = 25. An x outside the bar
  // counts as its nearer end, and a bar without width or a recording without frames gives 0.
  struct Case {
    std::int32_t x, width, count, expected;
  } cases[] = {
      {106, 212, 100, 50}, {53, 212, 100, 25}, {0, 212, 100, 0},   {212, 212, 100, 100},
      {-4, 212, 100, 0},   {300, 212, 100, 100},                     // outside the bar
      {1, 212, 3, 0},      {36, 212, 3, 1},    {100, 212, 0, 0},   {5, 0, 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BarClickFrame(c.x, c.width, c.count), c.expected) << c.x << " " << c.count;
  EXPECT_EQ(EstimatedFrameCount(60000, 100), 600);
  // An interval of 0 gives no estimate instead of a division by zero.
  EXPECT_EQ(EstimatedFrameCount(60000, 0), 0);
}

}  // namespace
}  // namespace korv
