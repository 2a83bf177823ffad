#pragma once
// Region payloads written again after an edit, each in the kind its
// recording uses: PNG, JPEG at the quality its tables show, or a raw bitmap
// at its bit depth (no colour table, as the recorder writes it).
#include <cstdint>

#include "base/Bytes.h"
#include "export/Picture.h"

namespace korv::tool {

struct RegionKind {
  enum class Type { Png, Jpeg, Raw };
  Type type = Type::Png;
  int quality = 90;  // JPEG
  int bits = 24;     // raw: 1, 4, 8, 16, 24 or 32
};

// What a payload is, told by its signature; anything unknown is taken as PNG.
RegionKind KindOfPayload(const std::uint8_t* payload, std::size_t size);

// The libjpeg quality whose luminance table is closest to the file's first
// one, or 0 when it has none.
int EstimateJpegQuality(const std::uint8_t* jpeg, std::size_t size);

// The kind for pictures that must come out exactly as painted (solid boxes):
// JPEG becomes PNG, which the decoder takes in any recording.
RegionKind LosslessKind(const RegionKind& kind);

// The picture as a payload of `kind`; raw pictures of 1, 4 and 8 bits take
// the fixed table's nearest colour. Empty when the encoder fails.
Bytes EncodeRegion(const Picture& picture, const RegionKind& kind);
// As EncodeRegion, for a delta frame: a payload that would hold
// FrameSeparator or FieldSeparator (they would cut the frame or the
// payload) is encoded as PNG instead.
Bytes EncodeDeltaRegion(const Picture& picture, const RegionKind& kind);

// Fills [left, right) x [top, bottom) of the picture, clipped, with black.
void FillBlack(Picture& picture, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);

}  // namespace korv::tool
