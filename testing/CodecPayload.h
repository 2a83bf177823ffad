#pragma once
// Region payloads made by the codec libraries, as the recorder's encoders
// write them, from pictures given as functions; and a translucent PNG,
// which the recorder never writes but the view blends as its alpha says.
#include <cstdint>

#include "base/Bytes.h"
#include "testing/Rgb.h"

namespace korv::test {

Bytes CodecPng(int width, int height, const ColourAt& colour);
Bytes CodecJpeg(int width, int height, const ColourAt& colour, int quality = 95);
// An 8-bit RGBA PNG of one colour with the given alpha.
Bytes TranslucentPng(int width, int height, Rgb colour, std::uint8_t alpha);

}  // namespace korv::test
