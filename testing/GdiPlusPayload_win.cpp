/*
 * Encodes complete BMP files as PNG or JPEG through GDI+. The payload functions first build such a
 * file from a colour function, and each path ends in one helper that starts GDI+ before encoding.
 */
#include "testing/GdiPlusPayload_win.h"

#include "framework/GdiPlusApi_win.h"
#include "framework/GdiPlusEncoder_win.h"
#include "testing/RawPayload.h"

namespace korv::test {
namespace {

Bytes Encode(const Bytes& bmpFile, EncodedKind kind, std::int32_t quality) {
  EnsureGdiPlus();
  // Stays empty if the encoder writes nothing, which is how callers see a refusal.
  Bytes out;
  EncodeBmpFile(bmpFile.data(), bmpFile.size(), kind, quality, out);
  return out;
}

}  // namespace

void EnsureGdiPlus() {
  // A static local is initialised once, so later calls do nothing.
  static const bool started = [] {
    StartGdiPlus();
    return true;
  }();
  (void)started;
}

Bytes EncodePng(const Bytes& bmpFile) { return Encode(bmpFile, EncodedKind::Png, kEncoderDefaultQuality); }

Bytes EncodeJpeg(const Bytes& bmpFile, long quality) {
  return Encode(bmpFile, EncodedKind::Jpeg, static_cast<std::int32_t>(quality));
}

Bytes EncodeJpeg(const Bytes& bmpFile) { return Encode(bmpFile, EncodedKind::Jpeg, kEncoderDefaultQuality); }

Bytes PngPayload(int width, int height, const ColourAt& colour) { return EncodePng(BmpFile(width, height, colour)); }

Bytes JpegPayload(int width, int height, const ColourAt& colour) {
  return EncodeJpeg(BmpFile(width, height, colour));
}

}  // namespace korv::test
