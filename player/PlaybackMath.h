#pragma once
// The player's arithmetic: progress, play-position caption, window sizing and
// the speed buttons. Kept apart from the windows so it is tested natively.
#include <cstdint>
#include <string>

#include "base/DpiScale.h"

namespace korv {

// trunc(scale / count * index) computed exactly; 0 when count <= 0.
std::int32_t ScaledPosition(std::int32_t scale, std::int32_t count, std::int32_t index);

// "/" + FormatDuration(durationMs).
std::u16string TotalTimeText(std::int32_t durationMs);

// "播放 " + FormatDuration(trunc(current / count * durationMs)) + TotalTimeText.
std::u16string PlayPositionCaption(std::int32_t current, std::int32_t count, std::int32_t durationMs);

struct PixelSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Outer size of the main window: screen / 1.1 by screen / 1.11, but the
// recording's own size on an axis where the screen is larger.
PixelSize PlayerWindowSize(std::int32_t screenWidth, std::int32_t screenHeight,
                           std::int32_t recordingWidth, std::int32_t recordingHeight);

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Top-left of the control window, inside the main window's lower right corner;
// the distances from it are designed at 96 DPI and scaled to `dpi`.
PixelPoint ControlWindowPosition(std::int32_t mainLeft, std::int32_t mainTop, std::int32_t mainWidth,
                                 std::int32_t mainHeight, std::int32_t controlWidth,
                                 std::int32_t controlHeight, int dpi = kDesignDpi);

// Seeking. A frame's time is the one of its position caption,
// trunc(frame / count * duration); a recording without a duration counts
// intervalMs (at least 1 ms) a frame.
std::int64_t TimeAtFrame(std::int32_t frame, std::int32_t count, std::int32_t durationMs, std::int32_t intervalMs);
// The frame `stepMs` (negative: back) from `frame`, within 0..count: the
// first whose time reaches the time aimed at, and at least one frame away
// while there is room.
std::int32_t StepFrames(std::int32_t frame, std::int64_t stepMs, std::int32_t count, std::int32_t durationMs,
                        std::int32_t intervalMs);
// The frame a click `x` pixels into a bar `width` pixels wide points at:
// x / width * count rounded, within 0..count.
std::int32_t BarClickFrame(std::int32_t x, std::int32_t width, std::int32_t count);
// The frame count to show progress with while it is not known yet.
std::int32_t EstimatedFrameCount(std::int32_t durationMs, std::int32_t intervalMs);

// max(0, interval + delta), without overflow.
std::int32_t FrameWait(std::int32_t intervalMs, std::int32_t speedDeltaMs);

inline constexpr std::int32_t kSpeedStepMs = 500;

// Check states of the "减速" and "加速" toolbar buttons and the delay they
// give; at most one of the two is checked.
struct SpeedButtons {
  bool slow = false;
  bool fast = false;
  std::int32_t delta = 0;
};

// The menu items toggle their button themselves.
void MenuSlowDown(SpeedButtons& s);
void MenuSpeedUp(SpeedButtons& s);
// A toolbar click has already toggled the clicked button; nowChecked is its
// state after the click.
void ToolbarSpeedClick(SpeedButtons& s, bool slowButton, bool nowChecked);

}  // namespace korv
