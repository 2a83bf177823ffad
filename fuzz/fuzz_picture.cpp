// PNG and JPEG files as the player decodes them, and bitmaps as korvtool
// does: any bytes either fail or give a picture within the limits whose pixel
// buffer matches its size.
#include <cstdint>
#include <cstdlib>

#include "codec/BmpDecoder.h"
#include "codec/DecodedPicture.h"
#include "codec/PixelView.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korv::DecodedPicture picture;
  const bool bitmap = size >= 2 && data[0] == 'B' && data[1] == 'M';
  if (bitmap ? korv::DecodeBmp(data, size, picture) : korv::DecodePicture(data, size, picture)) {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > korv::kMaxPictureSide ||
        picture.height > korv::kMaxPictureSide ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
      std::abort();
  } else if (!picture.pixels.empty() || picture.width != 0) {
    std::abort();
  }
  return 0;
}
