#pragma once
// PNG (kind 1) and JPEG (kind 2) region payloads, encoded by GDI+ from a
// complete BMP file as the recorder's encoder does.
#include "base/Bytes.h"
#include "testing/Rgb.h"

namespace korv::test {

// StartGdiPlus once per process; the encoders call it themselves.
void EnsureGdiPlus();

// Empty when GDI+ refuses the picture.
Bytes EncodePng(const Bytes& bmpFile);
Bytes EncodeJpeg(const Bytes& bmpFile, long quality);
Bytes EncodeJpeg(const Bytes& bmpFile);  // the encoder's default quality

Bytes PngPayload(int width, int height, const ColourAt& colour);
Bytes JpegPayload(int width, int height, const ColourAt& colour);  // default quality

}  // namespace korv::test
