/*
 * Exposes the embedded player bytes as a view without copying, or as a copy the caller owns.
 */
#include "player/PlayerImage.h"

namespace korv {

extern const unsigned char kPlayerImageData[];
extern const std::size_t kPlayerImageSize;

std::span<const std::uint8_t> PlayerImage() { return {kPlayerImageData, kPlayerImageSize}; }

Bytes PlayerImageBytes() {
  const auto image = PlayerImage();
  return Bytes(image.begin(), image.end());
}

}  // namespace korv
