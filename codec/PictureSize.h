#pragma once
// How large a picture may be, and how large one says it is before it is
// decoded: a hostile header cannot make a reader allocate gigabytes.
#include <cstddef>
#include <cstdint>

namespace korv {

// Within kMaxPictureSide and kMaxPicturePixels (PixelView.h), both sides
// positive.
bool PictureSizeAllowed(std::int64_t w, std::int64_t h);

// The size a bitmap, PNG or JPEG file declares in its header, without
// decoding it. False for anything else and for a header cut short.
bool DeclaredPictureSize(const std::uint8_t* p, std::size_t n, std::int64_t& w, std::int64_t& h);

// Whether a region's picture of w x h may be decoded for a screen of
// screenW x screenH: no more pixels than the screen holds (at least a
// megapixel, for small screens), and within the limits above. A region
// larger than its screen could only show its clipped part anyway.
bool RegionPictureFits(std::int64_t w, std::int64_t h, std::int64_t screenW, std::int64_t screenH);

}  // namespace korv
