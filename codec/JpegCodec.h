#pragma once
// Baseline JPEG files of DIB pixels, and back.
#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"

namespace korv {

struct DecodedPicture;
struct PixelView;

// A baseline JPEG of the view at `quality` 0 to 100 (clamped; 0 encodes as
// 1, the coarsest), 4:2:0. False, with `out` empty, for an invalid view or a
// library failure.
bool EncodeJpeg(const PixelView& view, int quality, Bytes& out);

// Any 8-bit grey or colour JPEG within the picture limits, as DecodedPicture
// describes. Damaged data, which the library would only warn about, is
// refused: false.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedPicture& out);

}  // namespace korv
