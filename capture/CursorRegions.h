#pragma once
// Which cursor regions a delta frame sends: the old place (the picture
// without the cursor) and the new cursor, each a 32 x 32 box clamped to the
// screen and aligned to a byte boundary at 1 and 4 bits per pixel.
#include <cstdint>

#include "capture/ChangeDetector.h"

namespace korv {

inline constexpr std::int32_t kCursorBox = 32;

struct CursorPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const CursorPoint&, const CursorPoint&) = default;
};

// The 32 x 32 box at `corner` lies inside r.
bool CursorBoxInside(const ChangeRect& r, CursorPoint corner);
// The box at `corner` meets r, edges included.
bool CursorBoxTouches(const ChangeRect& r, CursorPoint corner);

// Clamps r to the screen, then rounds left down to a multiple of 8 at 1 bit
// and of 4 at 4 bits. False when nothing of it is left on the screen.
bool ClampCursorRegion(ChangeRect& r, std::int32_t screenWidth, std::int32_t screenHeight,
                       std::int32_t bitDepth);

struct CursorFrame {
  CursorPoint lastPos;        // corner of the cursor last sent
  std::uintptr_t lastHandle = 0;
  CursorPoint pos;            // corner of the cursor now
  std::uintptr_t handle = 0;
  bool oldCovered = false;    // a changed region holds the whole old box
  bool newTouched = false;    // a changed region meets the new box
};

// The highlights' boxes (capture/Highlights.h), now and as last sent: they
// join the new and the old cursor region, so no ring is left behind.
struct HighlightBoxes {
  bool has = false;
  ChangeRect now;
  bool had = false;
  ChangeRect last;
};

struct CursorRegions {
  bool hasOld = false;
  ChangeRect old;
  bool hasNew = false;
  ChangeRect now;
};

CursorRegions DecideCursorRegions(const CursorFrame& f, std::int32_t screenWidth,
                                  std::int32_t screenHeight, std::int32_t bitDepth,
                                  const HighlightBoxes& highlights = {});

}  // namespace korv
