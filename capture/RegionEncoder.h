#pragma once
// The payload of one region of a frame record: a standard JPEG, PNG or raw
// bitmap of the region's pixels, as the image format asks, and never one
// that holds a separator.
#include <cstdint>
#include <functional>

#include "base/Bytes.h"
#include "capture/ChangeDetector.h"
#include "codec/PixelView.h"
#include "format/FrameRecordWriter.h"

namespace korv {

// CaptureConfig::imageFormat.
inline constexpr std::int32_t kFormatJpeg = 1;
inline constexpr std::int32_t kFormatPng = 2;
inline constexpr std::int32_t kFormatRaw = 3;

// The encoders a region goes through; each may be called from any thread at
// once. `jpeg` and `png` are the libraries; `fallback` (format kFormatJpeg or
// kFormatPng) takes over when a library call fails, and may be empty.
struct RegionEncoders {
  std::function<bool(const PixelView& view, std::int32_t quality, Bytes& out)> jpeg;
  std::function<bool(const PixelView& view, Bytes& out)> png;
  std::function<bool(const PixelView& view, std::int32_t format, std::int32_t quality, Bytes& out)> fallback;
};

// EncodeJpeg and EncodePng of korv_codec, without a fallback.
RegionEncoders LibraryEncoders();

// Gives the view the fixed colour table of its depth (none above 8 bits).
void SetFixedPalette(PixelView& view);

// `view` is the region bottom-up as its raw payload would hold it: each row
// has `rowBytes` readable bytes, padding included, sent as they are.
// Whether the raw payload (file header, info header, rows) holds a separator.
bool RawPayloadHasSeparator(const PixelView& view, std::int32_t rowBytes);

// True with the encoded payload in `out`; false when the raw payload is the
// one to send: the raw format without a separator, or no encoder gave a
// payload without one (lossless then beats broken). A JPEG holding a
// separator is encoded again as PNG, as is a raw payload holding one; the
// decoder takes any payload kind per region.
bool EncodeRegionPayload(const PixelView& view, std::int32_t rowBytes, std::int32_t format, std::int32_t quality,
                         const RegionEncoders& encoders, Bytes& out);

// Region r (pixels) of `surface`, where screen row y is surface row
// y + rowOffset, appended to `out` at (r.left, r.top) with the payload
// EncodeRegionPayload chooses; the encoders read the rows in place. Regions
// without pixels are left out.
void AppendRegion(FrameRecordWriter& out, const SurfaceView& surface, std::int32_t rowOffset, const ChangeRect& r,
                  std::int32_t format, std::int32_t quality, const RegionEncoders& encoders);

}  // namespace korv
