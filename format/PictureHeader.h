#pragma once
// The size a bitmap, PNG or JPEG file declares in its header, read without
// decoding it: a reader can refuse a hostile picture before it allocates.
#include <cstddef>
#include <cstdint>

namespace korv {

// The values as the header gives them (a bottom-up bitmap's height made
// positive); false for anything else and for a header cut short.
bool DeclaredPictureSize(const std::uint8_t* p, std::size_t n, std::int64_t& w, std::int64_t& h);

}  // namespace korv
