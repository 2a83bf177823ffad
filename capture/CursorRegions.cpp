/*
 * Works out which screen rectangles to resend after a cursor change. DecideCursorRegions boxes the
 * last and the current cursor place, widens each by the highlights' boxes, and passes both through
 * ClampCursorRegion, whose result sets the has flags. The two box tests each compare a cursor
 * corner with one rectangle.
 */
#include "capture/CursorRegions.h"

namespace korv {

bool CursorBoxInside(const ChangeRect& r, CursorPoint c) {
  return c.x >= r.left && c.x + kCursorBox <= r.right && c.y >= r.top &&
         c.y + kCursorBox <= r.bottom;
}

bool CursorBoxTouches(const ChangeRect& r, CursorPoint c) {
  // Equivalent to asking whether the box's right edge reaches r.left: with r.left 100, x 68 still
  // counts.
  return c.x >= r.left - kCursorBox && c.x <= r.right && c.y >= r.top - kCursorBox &&
         c.y <= r.bottom;
}

bool ClampCursorRegion(ChangeRect& r, std::int32_t screenWidth, std::int32_t screenHeight,
                       std::int32_t bitDepth) {
  if (r.right > screenWidth) r.right = screenWidth;
  if (r.bottom > screenHeight) r.bottom = screenHeight;
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  // Rounded after the clamp to 0, so left stays non-negative: 13 becomes 8 here, 12 at 4 bits.
  if (bitDepth == 1) r.left &= ~7;
  if (bitDepth == 4) r.left &= ~3;
  return r.right > r.left && r.bottom > r.top;
}

namespace {
ChangeRect Box(CursorPoint c) { return {c.x, c.y, c.x + kCursorBox, c.y + kCursorBox}; }

ChangeRect Union(const ChangeRect& a, const ChangeRect& b) {
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
          a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}
}  // namespace

CursorRegions DecideCursorRegions(const CursorFrame& f, std::int32_t screenWidth,
                                  std::int32_t screenHeight, std::int32_t bitDepth,
                                  const HighlightBoxes& h) {
  CursorRegions out;
  const bool moved = !(f.pos == f.lastPos);
  // A covered old box is skipped, but old highlights may reach beyond it and are still sent below.
  if (!f.oldCovered && moved) {
    out.old = Box(f.lastPos);
    if (h.had) out.old = Union(out.old, h.last);
    out.hasOld = ClampCursorRegion(out.old, screenWidth, screenHeight, bitDepth);
  } else if (h.had) {
    // The highlights change from frame to frame even where the cursor stays.
    out.old = h.last;
    out.hasOld = ClampCursorRegion(out.old, screenWidth, screenHeight, bitDepth);
  }
  if (f.newTouched || moved || f.handle != f.lastHandle || h.has) {
    out.now = Box(f.pos);
    if (h.has) out.now = Union(out.now, h.now);
    out.hasNew = ClampCursorRegion(out.now, screenWidth, screenHeight, bitDepth);
  }
  return out;
}

}  // namespace korv
