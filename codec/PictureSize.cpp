/*
 * Decides from declared sizes alone whether a picture, a screen or a region is small enough.
 */
#include "codec/PictureSize.h"

#include <algorithm>

#include "codec/PixelView.h"

namespace korv {
namespace {

constexpr std::int64_t kMinRegionPixels = std::int64_t{1} << 20;


}  // namespace

bool PictureSizeAllowed(std::int64_t w, std::int64_t h) {
  // Checked left to right, so the product is formed only from bounded sides.
  return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

bool ScreenSizeAllowed(std::int64_t w, std::int64_t h) { return PictureSizeAllowed(w, h) && w * h <= kMaxScreenPixels; }


bool RegionPictureFits(std::int64_t w, std::int64_t h, std::int64_t screenW, std::int64_t screenH) {
  if (!PictureSizeAllowed(w, h)) return false;
  // Without a valid screen size, the floor of 1048576 pixels decides.
  const std::int64_t screen = screenW > 0 && screenH > 0 ? screenW * screenH : 0;
  return w * h <= std::max(screen, kMinRegionPixels);
}

}  // namespace korv
