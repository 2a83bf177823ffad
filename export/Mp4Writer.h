#pragma once
// The MP4 container of one H.264 video track. The samples are written to a
// file of their own as they come; at the end the head (ftyp, moov and the
// mdat box's header) is made from their table and the samples follow it
// unchanged, so the index comes first and a player can start at once.
#include <cstdint>
#include <vector>

#include "base/Bytes.h"

namespace korv {

struct Mp4Video {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t timescale = 1000;  // ticks per second of the durations
  Bytes sps;  // the encoder's parameter sets, without start codes
  Bytes pps;
};

class Mp4Writer {
 public:
  // One access unit of `size` bytes (NAL units with 4-byte big-endian
  // lengths) shown for `duration` ticks.
  void AddSample(std::uint32_t size, std::uint32_t duration, bool key);
  // Shows the last sample longer: a frame the encoder left out.
  void ExtendLast(std::uint32_t duration);
  std::size_t samples() const { return samples_.size(); }
  std::uint64_t dataSize() const { return dataSize_; }
  std::uint64_t duration() const { return duration_; }
  // ftyp, moov and the mdat header; dataSize() bytes of samples follow.
  Bytes Head(const Mp4Video& video) const;

 private:
  struct Sample {
    std::uint32_t size;
    std::uint32_t duration;
    bool key;
  };
  Bytes Moov(const Mp4Video& video, std::uint64_t firstOffset, bool wide) const;
  std::vector<Sample> samples_;
  std::uint64_t dataSize_ = 0;
  std::uint64_t duration_ = 0;
};

}  // namespace korv
