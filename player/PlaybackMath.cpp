#include "player/PlaybackMath.h"

#include <algorithm>
#include <limits>

#include "base/WideString.h"
#include "format/FormatDuration.h"

namespace korv {

std::int32_t ScaledPosition(std::int32_t scale, std::int32_t count, std::int32_t index) {
  if (count <= 0) return 0;
  // 64-bit integer arithmetic gives the exact truncation that doubles miss
  // (100.0 / 49 * 49 is 99.99...).
  const std::int64_t v = static_cast<std::int64_t>(scale) * index / count;
  // An index beyond count can leave the 32-bit range, so the quotient is clamped before narrowing:
  // 2000000000 * 3 / 1 becomes 2147483647.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::u16string TotalTimeText(std::int32_t durationMs) {
  return u"/" + WidenAscii<char16_t>(FormatDuration(durationMs));
}

std::u16string PlayPositionCaption(std::int32_t current, std::int32_t count, std::int32_t durationMs) {
  const std::int32_t at = ScaledPosition(durationMs, count, current);
  return u"播放 " + WidenAscii<char16_t>(FormatDuration(at)) + TotalTimeText(durationMs);
}

PixelSize PlayerWindowSize(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t recordingWidth,
                           std::int32_t recordingHeight) {
  // Exact decimal fractions: 1100 / 1.1 in doubles truncates to 999.
  PixelSize s;
  s.width = static_cast<std::int32_t>(static_cast<std::int64_t>(screenWidth) * 10 / 11);
  s.height = static_cast<std::int32_t>(static_cast<std::int64_t>(screenHeight) * 100 / 111);
  // The comparison is strict: a recording exactly as wide as the screen gets the reduced width,
  // 1745 on a 1920 screen.
  if (screenWidth > recordingWidth) s.width = recordingWidth;
  if (screenHeight > recordingHeight) s.height = recordingHeight;
  return s;
}

PixelPoint ControlWindowPosition(std::int32_t mainLeft, std::int32_t mainTop, std::int32_t mainWidth,
                                 std::int32_t mainHeight, std::int32_t controlWidth, std::int32_t controlHeight,
                                 int dpi) {
  return {mainLeft + mainWidth - controlWidth - ScaleForDpi(5, dpi),
          mainTop + mainHeight - controlHeight - ScaleForDpi(30, dpi)};
}

namespace {

// With a count above 0, which both callers test first, the result is at least 1, so StepFrames can
// divide by it.
std::int64_t SpanMs(std::int32_t count, std::int32_t durationMs, std::int32_t intervalMs) {
  if (durationMs > 0) return durationMs;
  return static_cast<std::int64_t>(std::max(count, 0)) * std::max(intervalMs, 1);
}

}  // namespace

std::int64_t TimeAtFrame(std::int32_t frame, std::int32_t count, std::int32_t durationMs, std::int32_t intervalMs) {
  if (count <= 0) return 0;
  // Multiplying first drops the fraction only once: in 5000 ms of 3 frames, frame 2 is at 3333,
  // not at 1666 * 2 = 3332.
  return SpanMs(count, durationMs, intervalMs) * frame / count;
}

std::int32_t StepFrames(std::int32_t frame, std::int64_t stepMs, std::int32_t count, std::int32_t durationMs,
                        std::int32_t intervalMs) {
  if (count <= 0) return 0;
  frame = std::clamp(frame, 0, count);
  const std::int64_t span = SpanMs(count, durationMs, intervalMs);
  const std::int64_t aim = TimeAtFrame(frame, count, durationMs, intervalMs) + stepMs;
  if (aim <= 0) return 0;
  if (aim >= span) return count;
  // The first frame f with span * f / count >= aim.
  std::int64_t f = (aim * count + span - 1) / span;
  if (stepMs > 0) f = std::max<std::int64_t>(f, frame + 1);
  // Rounding up can lead a short step back to its start: frame 4 of 10 in 100000 ms is at 40000,
  // the aim 35000 rounds up to 4 again, and this makes it 3.
  if (stepMs < 0) f = std::min<std::int64_t>(f, frame - 1);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(f, 0, count));
}

std::int32_t BarClickFrame(std::int32_t x, std::int32_t width, std::int32_t count) {
  if (width <= 0 || count <= 0) return 0;
  // Adding half the divisor rounds to the nearest frame: with 3 frames on 212 pixels, x = 35 gives
  // 422 / 424 = 0 and x = 36 gives 428 / 424 = 1.
  const std::int64_t f = (static_cast<std::int64_t>(std::clamp(x, 0, width)) * count * 2 + width) / (2 * width);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(f, 0, count));
}

std::int32_t EstimatedFrameCount(std::int32_t durationMs, std::int32_t intervalMs) {
  if (durationMs <= 0 || intervalMs <= 0) return 0;
  return durationMs / intervalMs;
}

std::int32_t FrameWait(std::int32_t intervalMs, std::int32_t speedDeltaMs) {
  // A positive delta lengthens the wait and so slows playback down.
  const std::int64_t v = static_cast<std::int64_t>(intervalMs) + speedDeltaMs;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

// Flips the state it finds. Chosen while fast is set, it goes straight from -500 to 500; chosen
// twice, it returns to 0.
void MenuSlowDown(SpeedButtons& s) {
  if (s.slow) {
    s.slow = false;
    s.delta = 0;
  } else {
    s.slow = true;
    s.fast = false;
    s.delta = kSpeedStepMs;
  }
}

void MenuSpeedUp(SpeedButtons& s) {
  if (s.fast) {
    s.fast = false;
    s.delta = 0;
  } else {
    s.fast = true;
    s.slow = false;
    s.delta = -kSpeedStepMs;
  }
}

void ToolbarSpeedClick(SpeedButtons& s, bool slowButton, bool nowChecked) {
  bool& clicked = slowButton ? s.slow : s.fast;
  bool& other = slowButton ? s.fast : s.slow;
  // Overwritten rather than flipped, so s may hold the button's state from before or after the
  // click.
  clicked = nowChecked;
  if (!nowChecked) {
    s.delta = 0;
    return;
  }
  other = false;
  s.delta = slowButton ? kSpeedStepMs : -kSpeedStepMs;
}

}  // namespace korv
