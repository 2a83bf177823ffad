/*
 * Keeps range and position in the object and copies them to the control with Show; HandleScroll
 * works out a requested position, clamps it and stores it through SetPosition.
 */
#include "framework/ScrollBar_win.h"

#include <algorithm>

namespace korv {

void ScrollBar::Show() {
  if (!hwnd_) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
  si.nMin = min_;
  si.nMax = std::max(min_, max_);
  si.nPage = 0;  // positions reach the maximum itself
  si.nPos = std::clamp(pos_, si.nMin, si.nMax);
  SetScrollInfo(hwnd_, SB_CTL, &si, TRUE);
  EnableWindow(hwnd_, max_ > min_);
}

bool ScrollBar::HandleScroll(WPARAM wp) {
  // std::clamp needs its lower bound not above the upper one. With a minimum of 0 and a maximum of
  // -7, top is 0 and the range becomes 0..0.
  int top = std::max(min_, max_);
  int p = pos_;
  switch (LOWORD(wp)) {
    case SB_LINEUP: p -= line_; break;
    case SB_LINEDOWN: p += line_; break;
    case SB_PAGEUP: p -= page_; break;
    case SB_PAGEDOWN: p += page_; break;
    case SB_TOP: p = min_; break;
    case SB_BOTTOM: p = top; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The 16-bit position of the message is too small for large ranges.
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_TRACKPOS;
      GetScrollInfo(hwnd_, SB_CTL, &si);
      p = si.nTrackPos;
      break;
    }
    default: return false;
  }
  p = std::clamp(p, min_, top);
  // A request that leads nowhere, such as a line up at the minimum, reports no change.
  if (p == pos_) return false;
  SetPosition(p);
  return true;
}

}  // namespace korv
