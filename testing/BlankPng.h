#pragma once
// A grey PNG of zeros, made in pieces: a few hundred KiB whose picture
// decodes to side × side bytes (a picture far larger than it looks).
#include <cstdint>

#include "base/Bytes.h"

namespace korv::test {

Bytes BlankPng(std::uint32_t side);

}  // namespace korv::test
