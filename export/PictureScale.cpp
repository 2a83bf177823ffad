/*
 * Shrinks by averaging the source pixels that fall into each destination pixel's block, and
 * enlarges by repeating pixels. Column spans are worked out once; each destination row then sums
 * its source rows into per-column totals and divides by the block's pixel count. The result
 * carries no alpha.
 */
#include "export/PictureScale.h"

#include <algorithm>
#include <vector>

namespace korv {

std::int32_t ScaledHeight(const Picture& picture, std::int32_t width) {
  if (picture.width <= 0) return 1;
  // Adding half the divisor rounds to nearest: 1920x1080 at width 1000 gives 562.5, so 563.
  const std::int64_t h = (static_cast<std::int64_t>(picture.height) * width + picture.width / 2) / picture.width;
  return static_cast<std::int32_t>(std::max<std::int64_t>(h, 1));
}

Picture ScalePicture(const Picture& src, std::int32_t width, std::int32_t height) {
  if (src.Empty() || width <= 0 || height <= 0) return {};
  if (width == src.width && height == src.height) {
    Picture copy = src;
    copy.alpha.clear();
    return copy;
  }
  Picture dst(width, height);
  // Source span [x0, x1) of each destination column, at least one pixel.
  std::vector<std::int32_t> x0(width), x1(width);
  // Shrinking 5 columns to 2 gives [0, 2) and [2, 5), without gap or overlap. Enlarging 2 to 5
  // gives starts 0, 0, 0, 1, 1, where the minimum of one pixel keeps spans from being empty.
  for (std::int32_t x = 0; x < width; ++x) {
    x0[x] = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * src.width / width);
    x1[x] = std::max(x0[x] + 1, static_cast<std::int32_t>(static_cast<std::int64_t>(x + 1) * src.width / width));
  }
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * 3);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::int32_t y0 = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * src.height / height);
    const std::int32_t y1 =
        std::max(y0 + 1, static_cast<std::int32_t>(static_cast<std::int64_t>(y + 1) * src.height / height));
    std::fill(sums.begin(), sums.end(), 0);
    for (std::int32_t sy = y0; sy < y1; ++sy) {
      const std::uint8_t* row = src.Row(sy);
      for (std::int32_t x = 0; x < width; ++x) {
        for (std::int32_t sx = x0[x]; sx < x1[x]; ++sx) {
          sums[x * 3] += row[sx * 3];
          sums[x * 3 + 1] += row[sx * 3 + 1];
          sums[x * 3 + 2] += row[sx * 3 + 2];
        }
      }
    }
    std::uint8_t* out = dst.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      // Both spans hold at least one pixel, so n is never 0.
      const std::uint64_t n = static_cast<std::uint64_t>(x1[x] - x0[x]) * static_cast<std::uint64_t>(y1 - y0);
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = static_cast<std::uint8_t>((sums[x * 3 + c] + n / 2) / n);
    }
  }
  return dst;
}

}  // namespace korv
