/*
 * Reports failure for every picture and leaves the output argument untouched.
 */
#include "tools/korvtool/SystemPictureDecoder.h"

namespace korv::tool {

bool DecodeWithSystem(const std::uint8_t*, std::size_t, DecodedPicture&) { return false; }

}  // namespace korv::tool
