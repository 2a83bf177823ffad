#include "capture/RegionEncoder.h"

#include "capture/SeparatorScan.h"
#include "codec/JpegCodec.h"
#include "codec/PngCodec.h"
#include "format/BitmapHeader.h"
#include "format/Palettes.h"

namespace korv {

RegionEncoders LibraryEncoders() {
  RegionEncoders e;
  e.jpeg = [](const PixelView& view, std::int32_t quality, Bytes& out) { return EncodeJpeg(view, quality, out); };
  e.png = [](const PixelView& view, Bytes& out) { return EncodePng(view, out); };
  return e;
}

void SetFixedPalette(PixelView& view) {
  const Bytes* palette = PaletteForDepth(view.bitsPerPixel);
  // The view borrows the palette's bytes. An entry takes 4 bytes, so 1024 bytes make 256 entries.
  view.palette = palette ? palette->data() : nullptr;
  view.paletteEntries = palette ? static_cast<std::int32_t>(palette->size() / 4) : 0;
}

bool RawPayloadHasSeparator(const PixelView& view, std::int32_t rowBytes) {
  const std::int64_t imageSize = static_cast<std::int64_t>(view.height) * rowBytes;
  const Bytes fileHeader = MakeRawFileHeader(static_cast<std::uint32_t>(imageSize), view.bitsPerPixel);
  const Bytes infoHeader = MakeBitmapInfoHeader(static_cast<std::uint16_t>(view.bitsPerPixel), view.width, view.height);
  SeparatorScanner scan;
  scan.Feed(fileHeader.data(), fileHeader.size());
  scan.Feed(infoHeader.data(), infoHeader.size());
  // Rows go in file order, last row first. One scanner sees headers and rows alike, so a separator
  // crossing their borders is found.
  for (std::int32_t y = view.height - 1; y >= 0 && !scan.found(); --y)
    scan.Feed(view.Row(y), static_cast<std::size_t>(rowBytes));
  return scan.found();
}

namespace {

bool EncodeAs(const PixelView& view, std::int32_t format, std::int32_t quality, const RegionEncoders& e, Bytes& out) {
  const bool library = format == kFormatJpeg ? (e.jpeg && e.jpeg(view, quality, out)) : (e.png && e.png(view, out));
  // Success with empty output counts as failure, and the fallback gets its turn.
  if (library && !out.empty()) return true;
  out.clear();
  return e.fallback && e.fallback(view, format, quality, out) && !out.empty();
}

}  // namespace

bool EncodeRegionPayload(const PixelView& view, std::int32_t rowBytes, std::int32_t format, std::int32_t quality,
                         const RegionEncoders& encoders, Bytes& out) {
  out.clear();
  if (format == kFormatRaw) {
    if (!RawPayloadHasSeparator(view, rowBytes)) return false;
    format = kFormatPng;
  }
  // Runs at most twice, since the second pass is always PNG. A JPEG that fails to encode, unlike
  // one holding a separator, is not retried as PNG.
  for (;;) {
    if (!EncodeAs(view, format, quality, encoders, out)) break;
    if (!ContainsSeparator(out.data(), out.size())) return true;
    if (format == kFormatPng) break;
    format = kFormatPng;
  }
  out.clear();
  return false;
}

void AppendRegion(FrameRecordWriter& out, const SurfaceView& surface, std::int32_t rowOffset, const ChangeRect& r,
                  std::int32_t format, std::int32_t quality, const RegionEncoders& encoders) {
  const std::int32_t width = r.right - r.left;
  const std::int32_t height = r.bottom - r.top;
  const std::int32_t rowBytes = DibRowBytes(width, surface.bitDepth);
  const std::int64_t imageSize = static_cast<std::int64_t>(height) * rowBytes;
  if (width <= 0 || height <= 0 || imageSize <= 0) return;

  // The region's bottom row; rows above follow at +stride.
  const std::int32_t bottomRow = surface.rows - 1 - (r.bottom - 1 + rowOffset);
  const std::uint8_t* bottom = surface.bits + static_cast<std::ptrdiff_t>(bottomRow) * surface.stride +
                               ((r.left * surface.bitDepth) >> 3);
  PixelView view = PixelView::BottomUp(bottom, width, height, surface.bitDepth, surface.stride);
  SetFixedPalette(view);
  Bytes payload;
  if (EncodeRegionPayload(view, rowBytes, format, quality, encoders, payload)) {
    out.Append(r.left, r.top, payload.data(), static_cast<std::int32_t>(payload.size()));
    return;
  }
  out.AppendRaw(surface, rowOffset, r.left, r.top, r.right, r.bottom);
}

}  // namespace korv
