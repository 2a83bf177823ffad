/*
 * Picks the decoder by the leading bytes alone and passes it the whole buffer; null, too short or
 * unknown data clears the picture and gives false.
 */
#include "codec/DecodedPicture.h"

#include <algorithm>

#include "codec/JpegCodec.h"
#include "codec/PngCodec.h"

namespace korv {

bool DecodePicture(const std::uint8_t* data, std::size_t size, DecodedPicture& out) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data && size >= 8 && std::equal(kPng, kPng + 8, data)) return DecodePng(data, size, out);
  if (data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpeg(data, size, out);
  out.Clear();
  return false;
}

}  // namespace korv
