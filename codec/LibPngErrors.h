#pragma once
// libpng's error and warning callbacks for the codecs: errors jump back to
// the caller's setjmp, warnings are dropped. Includes png.h: keep it out of
// public headers.
#include <png.h>

namespace korv {

inline void PngSilentWarning(png_structp, png_const_charp) {}
inline void PngJumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace korv
