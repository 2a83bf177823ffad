#pragma once
// What `korvtool info` reports about a loaded recording.
#include <cstdint>
#include <string>
#include <vector>

#include "format/RecordingFile.h"

namespace korv {
class RecordingFrames;
}

namespace korv::tool {

enum class PayloadKind { Raw, Png, Jpeg, Other };
const char* PayloadKindName(PayloadKind kind);  // "raw", "png", "jpeg", "other"

// Kind and picture header of one region payload, read without decoding it.
struct PayloadShape {
  PayloadKind kind = PayloadKind::Other;
  int bits = 0;  // bits per pixel; 0 when unknown
  std::int64_t width = 0;
  std::int64_t height = 0;
};
PayloadShape SniffPayload(const std::uint8_t* data, std::size_t size);

struct PayloadTally {
  PayloadKind kind = PayloadKind::Other;
  int bits = 0;
  std::size_t regions = 0;
};

struct RecordingInfo {
  std::int32_t intervalMs = 0;
  std::string titleUtf8;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t durationMs = 0;
  std::size_t deltaFrames = 0;
  std::size_t regions = 0;           // over the delta frames
  std::uint64_t regionBytes = 0;     // payload bytes present in the delta frames
  std::vector<PayloadTally> payloads;  // delta and key frame regions, by kind and depth
  std::size_t keyFrameBytes = 0;     // the uncompressed key frame record
  std::size_t keyFrameRegions = 0;
  PayloadShape keyFrameShape;        // of its first region
  bool framesRead = true;            // false: a delta frame could not be read
};

RecordingInfo Inspect(const LoadedRecording& recording);
RecordingInfo Inspect(const RecordingFrames& recording);
std::string InfoText(const RecordingInfo& info);
std::string InfoJson(const RecordingInfo& info);

}  // namespace korv::tool
