#pragma once
// The arithmetic of the view's scrolling: where the picture box, the
// separator line and the two scroll bars go for a client size, the scroll
// ranges, and what a wheel step does. The canvas keeps the screen's size;
// scrolling only moves it inside the picture box.
#include <cstdint>

#include "base/DpiScale.h"

namespace korv {

// Designed at 96 DPI; the margin and the overhang are scaled to the window's
// DPI. Scroll positions are canvas (screen) pixels, which no DPI changes.
inline constexpr int kScrollMargin = 16;      // the scroll bars' thickness
inline constexpr int kScrollExtra = 3;        // range beyond the canvas edge
inline constexpr int kWheelStep = 20;         // positions per wheel event
inline constexpr int kSeparatorOverhang = 50;

struct Box {
  int x, y, width, height;
};

struct ScrollLayout {
  Box pictureBox;
  int separatorWidth;  // the line's other coordinates stay
  Box hScroll;
  Box vScroll;
  int hMaximum;
  int vMaximum;
};

// clientWidth/Height: the main window's client area; outerWidth: its outer
// width. `pictureBox`, `hScroll` and `vScroll` are the current places (the
// fields the layout keeps are taken from them). frameWidth/Height: what the
// picture box's border takes of its outer size; the scroll maxima come from
// the area inside it, so the canvas's last column and row can be reached.
// dpi: the main window's.
ScrollLayout LayoutView(int clientWidth, int clientHeight, int outerWidth, Box pictureBox, Box hScroll,
                        Box vScroll, int canvasWidth, int canvasHeight, int frameWidth = 0,
                        int frameHeight = 0, int dpi = kDesignDpi);

enum class WheelTarget { None, Vertical, Horizontal };
// Modifier mask: Ctrl 1, Shift 2, Alt 4. Only no modifier or Ctrl alone scroll.
WheelTarget WheelTargetFor(int modifiers);

// The wheel distance of a raw delta: whole notches, truncated toward zero.
inline int WheelDistance(int rawDelta) { return rawDelta / 120; }

// New position after one wheel event of distance d: a step of 20 whatever
// the size of d, towards the maximum for d < 0, kept at the ends.
int WheelPosition(int position, int minimum, int maximum, int d);

// The canvas follows a scroll bar only when it is larger than the view in
// that direction.
inline bool CanvasFollows(int canvasExtent, int viewExtent) { return canvasExtent > viewExtent; }

}  // namespace korv
