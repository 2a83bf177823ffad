#pragma once
// How large a picture and a recording's screen may be: checked against the
// size a header declares (format/PictureHeader.h), a hostile picture cannot
// make a reader allocate gigabytes.
#include <cstddef>
#include <cstdint>

namespace korv {

// Within kMaxPictureSide and kMaxPicturePixels (PixelView.h), both sides
// positive.
bool PictureSizeAllowed(std::int64_t w, std::int64_t h);

// A recording's screen: within the picture limits and at most
// kMaxScreenPixels, so that a frame composed at three or four bytes a pixel
// (128 MiB at the most), with a region beside it, stays within what a
// 32-bit reader can hold. An 8K screen (7680 x 4320) fits.
inline constexpr std::int64_t kMaxScreenPixels = std::int64_t{32} << 20;
bool ScreenSizeAllowed(std::int64_t w, std::int64_t h);

// Whether a region's picture of w x h may be decoded for a screen of
// screenW x screenH: no more pixels than the screen holds (at least a
// megapixel, for small screens), and within the limits above. A region
// larger than its screen could only show its clipped part anyway.
bool RegionPictureFits(std::int64_t w, std::int64_t h, std::int64_t screenW, std::int64_t screenH);

}  // namespace korv
