#pragma once
// A child window to paint into and look at, with the messages it got counted.
#include <windows.h>

namespace korv::test {

// A child (of a screen-sized host at 0, 0) whose own procedure counts
// messages and paints its background white.
class TestCanvas {
 public:
  TestCanvas(int width, int height, int x = 0, int y = 0);
  ~TestCanvas();
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;
  HWND hwnd() const { return hwnd_; }
  int Count(UINT message) const;
  void Resize(int width, int height);
  // Invalidates the whole canvas and lets it paint.
  void Repaint();
  static WNDPROC OriginalProc();

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace korv::test
