#pragma once
// H.264 through OpenH264, tuned for screen content: one picture in, one
// access unit out, as the MP4 container stores it (NAL units with 4-byte
// lengths); the parameter sets are kept aside for the container's avcC.
#include <cstdint>
#include <memory>
#include <string>

#include "base/Bytes.h"
#include "export/I420Picture.h"

namespace korv {

class H264Encoder {
 public:
  H264Encoder();
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  // Even sides; a key frame at least every `keyIntervalFrames` frames.
  bool Open(std::int32_t width, std::int32_t height, double frameRate, std::uint32_t keyIntervalFrames,
            std::string& error);
  // `sample` is empty when the encoder left the frame out.
  bool Encode(const I420Picture& picture, std::int64_t timeMs, Bytes& sample, bool& key);
  const Bytes& sps() const { return sps_; }
  const Bytes& pps() const { return pps_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Bytes sps_, pps_;
};

}  // namespace korv
