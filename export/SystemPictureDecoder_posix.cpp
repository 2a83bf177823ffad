/*
 * Returns false whatever the bytes are, and leaves `out` untouched.
 */
#include "export/SystemPictureDecoder.h"

namespace korv {

bool DecodeWithSystem(const std::uint8_t*, std::size_t, DecodedPicture&) { return false; }

}  // namespace korv
