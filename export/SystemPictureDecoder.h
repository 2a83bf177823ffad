#pragma once
// The platform's own reading of the PNG and JPEG files that codec/ refuses:
// GDI+ on Windows, as the player's view falls back to it; none elsewhere.
#include <cstddef>
#include <cstdint>

namespace korv {
struct DecodedPicture;
}

namespace korv {

// As DecodedPicture describes; false when the platform cannot read it either.
bool DecodeWithSystem(const std::uint8_t* data, std::size_t size, DecodedPicture& out);

}  // namespace korv
