#pragma once
#include <cstdint>

#include "base/Bytes.h"

namespace korv {

// The capture settings record. imageFormat: 1 JPEG, 2 PNG, 3 raw bitmap.
// rowStep ("帧数") is the change-detection sampling step, not a frame rate.
struct CaptureConfig {
  std::int32_t bitDepth = 0;
  std::int32_t rowStep = 0;
  std::int32_t captureLayered = 0;  // bool
  std::int32_t quality = 0;
  std::int32_t imageFormat = 0;
  std::int32_t accelerate = 0;      // bool
  Text playerTitle;                 // GBK
  std::int32_t intervalMs = 0;
  std::int32_t highlightPointer = 0;  // bool: a ring around the pointer
  std::int32_t showClicks = 0;        // bool: a fading ring at each press
};

}  // namespace korv
