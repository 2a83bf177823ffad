#pragma once
// Reads uncompressed bitmap files (BI_RGB at 1, 4, 8, 16, 24 and 32 bits,
// bottom-up or top-down, info or core header), as the raw payloads hold them
// once the colour table is back.
#include <cstdint>

#include "tools/korvtool/Picture.h"

namespace korv::tool {

bool DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& out);

}  // namespace korv::tool
