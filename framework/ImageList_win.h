#pragma once
// Image lists at another size: toolbar pictures drawn for 96 DPI, resampled
// for the window's DPI.
#include <windows.h>
#include <commctrl.h>

namespace korv {

// A new masked 24-bit list with every image of `list` resampled to width x
// height: each new pixel averages the colours of the opaque pixels it covers
// (by area) and is opaque when they cover at least half of it. Integer
// factors so keep the pictures' pixels sharp. Null on failure.
HIMAGELIST ScaleImageList(HIMAGELIST list, int width, int height);

}  // namespace korv
