#pragma once
// The pictures of the control window's toolbar, drawn at run time so the
// player image carries no bitmap for them.
#include <windows.h>
#include <commctrl.h>

namespace korv {

// 16x16 pictures in this order: pause, slow, fast, exit, play (PlayerIds.h
// names the first and the last). Null when the list cannot be made.
HIMAGELIST MakeControlImages();

}  // namespace korv
