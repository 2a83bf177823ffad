#pragma once
// The exact bytes of the built player executable, written at the head of
// every recording file. The build has checked that they hold neither the
// container nor the field separator.
#include <cstdint>
#include <span>

#include "base/Bytes.h"

namespace korv {

std::span<const std::uint8_t> PlayerImage();
Bytes PlayerImageBytes();

}  // namespace korv
