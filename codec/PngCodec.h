#pragma once
// PNG files of DIB pixels, and back.
#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"

namespace korv {

struct DecodedPicture;
struct PixelView;

// A standard PNG whose decoded pixels equal the view's (5-5-5 widened as
// ExpandRowToRgb does): a palette PNG at 1, 4 and 8 bits (the view's
// palette); at the other depths a palette PNG of the fewest bits that hold
// the picture's colours when it has at most 256, 8-bit RGB otherwise; the
// rows unfiltered, one IDAT compressed by libdeflate. Tuned for speed on
// screen content. False, with `out` empty, for an invalid view or a library
// failure.
bool EncodePng(const PixelView& view, Bytes& out);

// As EncodePng, but 8-bit RGB at 16, 24 and 32 bits however few colours the
// picture has: for a sequence of pictures whose files should all be of one
// kind.
bool EncodeRgbPng(const PixelView& view, Bytes& out);

// Any PNG within the picture limits, as DecodedPicture describes. False for
// anything else, including a file cut short.
bool DecodePng(const std::uint8_t* data, std::size_t size, DecodedPicture& out);

}  // namespace korv
