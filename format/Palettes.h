#pragma once
// The fixed colour tables for 1-, 4- and 8-bit pictures, as RGBQUAD bytes
// (blue, green, red, 0): 8, 64 and 1024 bytes.
#include "base/Bytes.h"

namespace korv {

const Bytes& Palette2();
const Bytes& Palette16();
const Bytes& Palette256();
// The table of a bit depth: 1 -> Palette2, 4 -> Palette16, 8 -> Palette256,
// otherwise nullptr.
const Bytes* PaletteForDepth(int bitDepth);

}  // namespace korv
