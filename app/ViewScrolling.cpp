/*
 * Works out scroll geometry and wheel movement purely from its arguments, keeping no state between
 * calls. The picture box is settled first, because both bars and both maxima are derived from its
 * new size.
 */
#include "app/ViewScrolling.h"

namespace korv {

ScrollLayout LayoutView(int cw, int ch, int outerWidth, Box pic, Box hs, Box vs, int canvasWidth,
                        int canvasHeight, int frameWidth, int frameHeight, int dpi) {
  const int margin = ScaleForDpi(kScrollMargin, dpi);
  ScrollLayout l{};
  l.pictureBox = {pic.x, pic.y, cw - margin, ch - pic.y - margin};
  l.separatorWidth = outerWidth + ScaleForDpi(kSeparatorOverhang, dpi);
  l.hScroll = {0, ch - margin, l.pictureBox.width, hs.height};
  l.vScroll = {cw - margin, l.pictureBox.y, vs.width, l.pictureBox.height};
  // For example, 1920 - (600 - 4) + 3 = 1327; a view wider than the canvas makes this negative.
  l.hMaximum = canvasWidth - (l.pictureBox.width - frameWidth) + kScrollExtra;
  l.vMaximum = canvasHeight - (l.pictureBox.height - frameHeight) + kScrollExtra;
  return l;
}

WheelTarget WheelTargetFor(int modifiers) {
  switch (modifiers) {
    case 0: return WheelTarget::Vertical;
    case 1: return WheelTarget::Horizontal;
    default: return WheelTarget::None;
  }
}

int WheelPosition(int position, int minimum, int maximum, int d) {
  if (d < 0) {
    position += kWheelStep;
    // With a negative maximum, any forward step lands on it: 0 becomes 20, then -77.
    if (position >= maximum) position = maximum;
  } else if (d > 0) {
    position -= kWheelStep;
    if (minimum >= position) position = minimum;
  }
  return position;
}

}  // namespace korv
