#pragma once
// Screenshot file bytes that need no system calls: the 14-byte BMP file
// header in front of a bitmap info block and its pixel rows, and the choice
// of file format by the chosen name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/Bytes.h"
#include "format/BitmapHeader.h"

namespace korv {

// The info block of a screenshot of more than 8 bits per pixel: the 40-byte
// header followed by one 4-byte colour slot, so the pixels start at 58.
inline constexpr std::size_t kScreenshotInfoSize = 44;

// The same picture with a plain 40-byte info header (the colour slot dropped
// and the offsets moved), which every image decoder reads; empty when `file`
// is not a BMP with a 44-byte info header.
Bytes WithPlainInfoHeader(const Bytes& file);

enum class ScreenshotFormat { Bmp, Jpeg, Png };

// By the name's extension, case-insensitive: ".jpg"/".jpeg" JPEG, ".png" PNG,
// anything else (".bmp" included) BMP.
ScreenshotFormat ScreenshotFormatFor(std::u16string_view path);

}  // namespace korv
