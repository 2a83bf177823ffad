#pragma once
// A picture in 4:2:0 Y'CbCr (BT.709, limited range), the form H.264
// encoders take: a luma plane and two chroma planes of half its sides.
#include <cstdint>

#include "base/Bytes.h"
#include "export/Picture.h"

namespace korv {

struct I420Picture {
  std::int32_t width = 0;   // even
  std::int32_t height = 0;  // even
  Bytes y, u, v;
};

// Converts `picture` into `out`, whose sides are the picture's rounded up to
// even: the last column and row repeat where it had odd ones. Each chroma
// sample is of the average of its 2x2 pixels.
void ToI420(const Picture& picture, I420Picture& out);

}  // namespace korv
