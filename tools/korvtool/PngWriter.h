#pragma once
// Lossless 24-bit PNG files from a Picture, through zlib alone, so both builds
// write the same bytes. Alpha is not written.
#include "tools/korvtool/Picture.h"

namespace korv::tool {

// `level` is the zlib level; screen pictures compress well at low levels.
Bytes EncodePng(const Picture& picture, int level = 3);

}  // namespace korv::tool
