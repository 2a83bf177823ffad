#include "export/PictureDecoder.h"

#include <cstring>

#include "codec/BmpDecoder.h"
#include "codec/DecodedPicture.h"
#include "export/SystemPictureDecoder.h"

namespace korv {
namespace {

// Blue, green, red and, unless every pixel is opaque, the alpha plane.
void ToPicture(const DecodedPicture& decoded, Picture& out) {
  const std::size_t n = static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height);
  out.width = decoded.width;
  out.height = decoded.height;
  out.bgr.resize(n * 3);
  out.alpha.clear();
  const std::uint8_t* p = decoded.pixels.data();
  bool opaque = true;
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(&out.bgr[i * 3], p + i * 4, 3);
    opaque = opaque && p[i * 4 + 3] == 255;
  }
  if (opaque) return;
  out.alpha.resize(n);
  for (std::size_t i = 0; i < n; ++i) out.alpha[i] = p[i * 4 + 3];
}

class CodecPictureDecoder final : public PictureDecoder {
 public:
  bool Decode(const std::uint8_t* data, std::size_t size, Picture& out) override {
    // Bitmaps never go to the system: Wine's GDI+ trusts a bitmap's pixel
    // offset and reads far outside the bytes given a damaged one.
    const bool bitmap = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const bool decoded = bitmap ? DecodeBmp(data, size, decoded_)
                                : DecodePicture(data, size, decoded_) || DecodeWithSystem(data, size, decoded_);
    if (!decoded) return false;
    ToPicture(decoded_, out);
    return true;
  }

 private:
  DecodedPicture decoded_;  // its buffer is reused from one region to the next
};

}  // namespace

std::unique_ptr<PictureDecoder> MakePictureDecoder() { return std::make_unique<CodecPictureDecoder>(); }

}  // namespace korv
