#pragma once
// What the screen and windows show, read back through the screen DC.
#include <windows.h>

#include <cstdint>

#include "testing/ScreenPicture.h"

namespace korv::test {

ScreenPicture GrabScreen();
// The part of the screen a window covers (its frame included), clipped to the screen.
ScreenPicture GrabWindow(HWND window);
// 0xRRGGBB at a screen point.
std::uint32_t ScreenPixel(int x, int y);
// 0xRRGGBB at a point of the window's client area.
std::uint32_t CanvasPixel(HWND window, int x, int y);
// The window's client area.
ScreenPicture GrabClientArea(HWND window);

}  // namespace korv::test
