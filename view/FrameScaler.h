#pragma once
// Rescales the frame bitmap to the canvas's size, one changed area at a time.
// Every destination pixel is computed from the whole frame with weights that
// depend only on its place, so recomputing the pixels an area reaches leaves
// the scaled picture equal to a rescale of the whole frame: a region's edges
// are filtered with their real neighbours and leave no seams.
#include <cstdint>
#include <vector>

#include "view/BgrSurface.h"

namespace korv {

enum class ScaleFilter { Nearest, Bilinear, Bicubic };

// The filter of a GDI+ interpolation mode: 5 (nearest neighbour) nearest;
// 0, 1, 3 and 6 (default, low quality, bilinear) bilinear; every other mode
// bicubic.
ScaleFilter FilterForInterpolationMode(std::int32_t mode);

// Separable convolution in 14-bit fixed point. Bicubic is Catmull-Rom
// (a = -0.5); when shrinking, the filters widen by the scale so that every
// source pixel counts (area-like, no aliasing).
class FrameScaler {
 public:
  // With vectorCode set the passes use SSE2 where the processor has it; the
  // results are the same bytes either way.
  explicit FrameScaler(bool vectorCode = true);

  // Weights for scaling srcWidth x srcHeight to dstWidth x dstHeight; calling
  // it again with the same values keeps them. All sizes must be positive.
  void Configure(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t dstWidth, std::int32_t dstHeight,
                 ScaleFilter filter);
  // Recomputes, from `src`, every pixel of `dst` whose filter reads a pixel
  // of `changed` (source pixels, clipped to the source) and returns that
  // destination rectangle; nothing else of `dst` is written. The surfaces
  // must have the configured sizes.
  PixelRect Update(const BgrSurface& src, const BgrSurface& dst, PixelRect changed);
  PixelRect ScaleAll(const BgrSurface& src, const BgrSurface& dst) {
    return Update(src, dst, {0, 0, src.width, src.height});
  }

 private:
  // Per destination column (or row): the first source column it reads, how
  // many, and their weights, `taps` slots each.
  struct Axis {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> count;
    std::vector<std::int16_t> weights;  // 14-bit fixed point, zero past `count`
    std::int32_t taps = 0;              // even
    bool identity = false;  // one source pixel of weight 1 each, in order
  };
  static void BuildAxis(Axis& axis, std::int32_t in, std::int32_t out, ScaleFilter filter);
  void ScaleRows(const BgrSurface& src, std::int32_t sy0, std::int32_t sy1, std::int32_t dx0, std::int32_t dx1);
  void ScaleColumns(const BgrSurface& dst, std::int32_t sy0, std::int32_t dy0, std::int32_t dy1, std::int32_t dx0,
                    std::int32_t dx1);

  bool vectorCode_;
  std::int32_t srcWidth_ = 0, srcHeight_ = 0, dstWidth_ = 0, dstHeight_ = 0;
  ScaleFilter filter_ = ScaleFilter::Bicubic;
  Axis columns_;
  Axis rows_;
  std::vector<std::uint8_t> sourceRows_[2];  // copies of the rows being read, with slack
  std::vector<std::uint8_t> band_;  // source rows scaled horizontally
  std::vector<const std::uint8_t*> rowPointers_;
};

}  // namespace korv
