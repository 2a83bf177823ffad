#pragma once
// A small top-most window of our own whose colour the test sets, for watching
// what a program that captures the screen shows of it.
#include <windows.h>

namespace korv::test {

class ColourProbe {
 public:
  ColourProbe(int x, int y, int size, COLORREF colour);
  ~ColourProbe();
  ColourProbe(const ColourProbe&) = delete;
  ColourProbe& operator=(const ColourProbe&) = delete;
  void Set(COLORREF colour);

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND hwnd_ = nullptr;
  COLORREF colour_;
};

}  // namespace korv::test
