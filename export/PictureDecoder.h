#pragma once
// Decodes one region payload (a bitmap file, a JPEG or a PNG, as the frame
// decoder hands them over) into a Picture, one picture pixel on one pixel
// whatever resolution the file states. codec/ does the work in both builds;
// on Windows GDI+ takes the PNG and JPEG files the libraries refuse, as the
// player's view does.
#include <cstdint>
#include <memory>

#include "export/Picture.h"

namespace korv {

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // False when no decoder accepts the bytes; `out` is then unspecified.
  virtual bool Decode(const std::uint8_t* data, std::size_t size, Picture& out) = 0;
};

// The platform's decoder.
std::unique_ptr<PictureDecoder> MakePictureDecoder();

}  // namespace korv
