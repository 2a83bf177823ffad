/*
 * Checks the numbers of each preset and that ApplyPreset assigns them before it runs the caller's
 * step.
 */
#include "settings/Presets.h"

#include <gtest/gtest.h>

#include "base/Gbk.h"

namespace korv {
namespace {

TEST(Presets, EachReplacesAllEightFields) {
  struct Case {
    Preset preset;
    CaptureConfig expected;
  } cases[] = {
      // bitDepth, rowStep, captureLayered, quality, imageFormat, accelerate, title, interval
      {Preset::Low, {2, 30, 0, 25, 1, 1, "", 200}},
      {Preset::Normal, {16, 20, 1, 30, 2, 1, "", 100}},
      {Preset::High, {32, 5, 1, 100, 1, 1, "", 30}},
  };
  for (const Case& c : cases) {
    // No preset contains -1 or this title, so a field that AssignPreset left alone would fail its
    // check.
    CaptureConfig config{-1, -1, -1, -1, -1, -1, "user title", -1};
    AssignPreset(c.preset, config);
    EXPECT_EQ(config.bitDepth, c.expected.bitDepth);
    EXPECT_EQ(config.rowStep, c.expected.rowStep);
    EXPECT_EQ(config.captureLayered, c.expected.captureLayered);
    EXPECT_EQ(config.quality, c.expected.quality);
    EXPECT_EQ(config.imageFormat, c.expected.imageFormat);
    EXPECT_EQ(config.accelerate, c.expected.accelerate);
    // The title is the same for all presets; the empty title in the table is not compared.
    EXPECT_EQ(config.playerTitle, Utf8ToGbk("正在播放"));
    EXPECT_EQ(config.intervalMs, c.expected.intervalMs);
  }
}

TEST(Presets, ApplyRunsTheApplyStepAfterAssigning) {
  CaptureConfig config;
  int calls = 0;
  ApplyPreset(Preset::High, config, [&] {
    ++calls;
    // 5 is High's row step. Checked inside the callback, it proves that the assignment came first.
    EXPECT_EQ(config.rowStep, 5);
  });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace korv
