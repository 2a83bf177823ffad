#pragma once
// An image list owned like the handles of Scoped_win.h. A toolbar given one
// with TB_SETIMAGELIST only borrows it.
#include <windows.h>
#include <commctrl.h>

#include "framework/Scoped_win.h"

namespace korv {

struct ImageListTraits {
  using Handle = HIMAGELIST;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ImageList_Destroy(h); }
};
using ScopedImageList = Scoped<ImageListTraits>;

}  // namespace korv
