#pragma once
// PNG and JPEG files from pictures, through GDI+ (which must be started).
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"
#include "framework/GdiPlusApi_win.h"

namespace korv {

enum class EncodedKind { Jpeg, Png };

// A JPEG quality outside 0-100: no quality parameter, the encoder's own default.
inline constexpr std::int32_t kEncoderDefaultQuality = -1;

// The GDI+ encoder identifier for the kind (found once, by MIME type, then cached).
bool FindEncoderClsid(EncodedKind kind, CLSID& out);
// Encodes a GDI+ image; jpegQuality (0-100) is passed as the quality parameter for JPEG only.
// `out` gets the whole file, as long as the encoder's stream; on failure it is empty.
bool EncodeImage(GpImage* image, EncodedKind kind, std::int32_t jpegQuality, Bytes& out);
// Decodes BMP file bytes with GDI+ and encodes them. The file must be well formed:
// GDI+ trusts its pixel offset.
bool EncodeBmpFile(const std::uint8_t* bmp, std::size_t size, EncodedKind kind, std::int32_t jpegQuality, Bytes& out);

}  // namespace korv
