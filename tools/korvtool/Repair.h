#pragma once
// Turns the raw frame stream that an interrupted recording leaves at its
// output path into a playable recording file.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/Bytes.h"
#include "tools/korvtool/PictureDecoder.h"

namespace korv::tool {

struct RepairOptions {
  std::int32_t intervalMs = 100;
  std::int32_t width = 0;
  std::int32_t height = 0;
  Text title;         // GBK
  Bytes playerImage;  // written at the head of the file
};

struct RepairReport {
  std::size_t framesFound = 0;   // complete frame entries in the stream
  std::size_t deltaFrames = 0;   // of those, kept as delta frames
  std::size_t bytesDropped = 0;  // an incomplete last entry
};

// The first complete frame, composed over black, becomes a lossless PNG key
// frame; the complete frames after it stay delta frames; a cut last entry is
// dropped. The file is built beside `out` and moved over it only once it
// passes the validity rule. Returns an error text, empty on success.
std::string RepairRecording(const Bytes& raw, const RepairOptions& options, PictureDecoder& decoder,
                            const std::filesystem::path& out, RepairReport& report);

// The player image from a player program or from any recording (its part
// before the container separator). Returns an error text, empty on success.
std::string PlayerImageFrom(const Bytes& file, Bytes& image);

}  // namespace korv::tool
