#pragma once
// Uncompressed bitmap files: BI_RGB at 1, 4, 8, 16, 24 and 32 bits, bottom-up
// or top-down, with an info or a core header. Raw regions are such files
// once their colour table is back.
#include <cstddef>
#include <cstdint>

namespace korv {

struct DecodedPicture;

// As DecodedPicture describes, with alpha 255: the fourth byte of a 32-bit
// pixel is not alpha in a BI_RGB bitmap. 5-5-5 widens as ExpandRowToRgb
// does; colour-table entries the file leaves out, and indices past the
// table, are black. False, with `out` cleared, for anything else, for rows
// that run past `size` and for pictures beyond the limits of PixelView.h.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedPicture& out);

}  // namespace korv
