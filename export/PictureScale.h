#pragma once
#include "export/Picture.h"

namespace korv {

// The height that keeps the aspect ratio at `width` (at least 1).
std::int32_t ScaledHeight(const Picture& picture, std::int32_t width);

// Area-averaging resize to width x height (nearest pixel when enlarging).
Picture ScalePicture(const Picture& picture, std::int32_t width, std::int32_t height);

}  // namespace korv
