#pragma once
// An integer scroll bar control with its own minimum, maximum and position.
// The values are kept here as set, also when the maximum is below the
// minimum; the control shows them clamped to what it can display.
#include <windows.h>

namespace korv {

class ScrollBar {
 public:
  void Attach(HWND control, int lineStep = 1, int pageStep = 10) {
    hwnd_ = control;
    line_ = lineStep;
    page_ = pageStep;
    Show();
  }
  HWND hwnd() const { return hwnd_; }

  int minimum() const { return min_; }
  int maximum() const { return max_; }
  int position() const { return pos_; }
  void SetMaximum(int v) {
    max_ = v;
    Show();
  }
  void SetPosition(int v) {
    pos_ = v;
    Show();
  }

  // Applies a WM_HSCROLL/WM_VSCROLL request of this control (line, page,
  // thumb); returns true when the position changed.
  bool HandleScroll(WPARAM wp);

 private:
  void Show();
  HWND hwnd_ = nullptr;
  int min_ = 0, max_ = 100, pos_ = 0;
  int line_ = 1, page_ = 10;
};

}  // namespace korv
