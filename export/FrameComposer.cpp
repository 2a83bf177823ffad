#include "export/FrameComposer.h"

#include <algorithm>
#include <cstring>

#include "codec/PictureSize.h"
#include "export/RecordingFrames.h"
#include "format/FrameRecordReader.h"
#include "format/PictureHeader.h"

namespace korv {

FrameComposer::FrameComposer(std::int32_t width, std::int32_t height, PictureDecoder& decoder)
    : picture_(width, height), decoder_(decoder) {}

ComposeStats FrameComposer::Apply(const std::uint8_t* record, std::size_t size) {
  ComposeStats stats;
  const ParsedRecord parsed = ParseFrameRecord(record, size);
  for (const RecordRegion& region : parsed.regions) {
    ++stats.regions;
    if (region.payload == nullptr || region.payloadSize == 0) continue;
    // Refused as the player's view refuses it, before a decoder allocates.
    std::int64_t w = 0, h = 0;
    if (DeclaredPictureSize(region.payload, region.payloadSize, w, h) &&
        !RegionPictureFits(w, h, picture_.width, picture_.height)) {
      ++stats.failed;
      continue;
    }
    const Bytes payload = CompletePayload(region.payload, region.payloadSize);
    if (!decoder_.Decode(payload.data(), payload.size(), region_) || region_.Empty()) {
      ++stats.failed;
      continue;
    }
    DrawPicture(picture_, region_, region.x, region.y);
    ++stats.drawn;
  }
  return stats;
}

void DrawPicture(Picture& dst, const Picture& src, std::int64_t x, std::int64_t y) {
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(x + src.width, dst.width);
  const std::int64_t bottom = std::min<std::int64_t>(y + src.height, dst.height);
  if (left >= right || top >= bottom) return;
  const std::size_t count = static_cast<std::size_t>(right - left);
  for (std::int64_t row = top; row < bottom; ++row) {
    const std::int64_t sy = row - y;
    const std::int64_t sx = left - x;
    std::uint8_t* d = dst.Row(static_cast<std::int32_t>(row)) + left * 3;
    const std::uint8_t* s = src.Row(static_cast<std::int32_t>(sy)) + sx * 3;
    if (src.alpha.empty()) {
      std::memcpy(d, s, count * 3);
      continue;
    }
    const std::uint8_t* a = src.alpha.data() + static_cast<std::size_t>(sy) * src.width + sx;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned al = a[i];
      for (int c = 0; c < 3; ++c) {
        d[i * 3 + c] = static_cast<std::uint8_t>((s[i * 3 + c] * al + d[i * 3 + c] * (255 - al) + 127) / 255);
      }
    }
  }
}

bool ComposeRecording(const LoadedRecording& rec, PictureDecoder& decoder,
                      const std::function<bool(std::size_t)>& wanted,
                      const std::function<bool(std::size_t, const Picture&)>& emit) {
  return ComposeRecording(RecordingFrames(rec), decoder, wanted, emit);
}

bool ComposeRecording(const RecordingFrames& rec, PictureDecoder& decoder,
                      const std::function<bool(std::size_t)>& wanted,
                      const std::function<bool(std::size_t, const Picture&)>& emit) {
  FrameComposer composer(rec.width(), rec.height(), decoder);
  composer.Apply(rec.keyFrame());
  if (wanted(0) && !emit(0, composer.picture())) return false;
  std::size_t i = 0;
  return rec.ForEachFrame([&](const std::uint8_t* frame, std::size_t size) {
    composer.Apply(frame, size);
    ++i;
    return !wanted(i) || emit(i, composer.picture());
  });
}

}  // namespace korv
