#pragma once
// A run companion read back at the next start or by repair is outside input:
// anything could have written it. Its values are checked as the settings
// file's are before a recording is built from them.
#include <cstdint>
#include <optional>
#include <string>

#include "base/Bytes.h"
#include "format/RunCompanion.h"

namespace korv {

struct CheckedCompanion {
  // Empty when the companion's interval is outside 30 to 800 ms: nothing
  // else records the interval, so the run is not finished with a guess.
  std::optional<std::int32_t> intervalMs;
  // The default title "正在播放" in place of one that holds a separator or
  // bytes GBK does not decode back to themselves.
  Text playerTitle;
  // Width, FrameSeparator, height; the key frame's size when the companion's
  // is not positive or larger than the key frame's picture. Empty when
  // neither gives a size.
  std::optional<Text> screenSizeText;
  bool titleReplaced = false;
  bool sizeFromKeyFrame = false;
};

CheckedCompanion CheckRunCompanion(const RunCompanion& companion);

// The size of a BMP, PNG or JPEG picture from its header, or false.
bool PictureHeaderSize(const std::uint8_t* picture, std::size_t size, std::int32_t& width, std::int32_t& height);

}  // namespace korv
