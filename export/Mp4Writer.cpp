#include "export/Mp4Writer.h"

#include <algorithm>
#include <string_view>

namespace korv {
namespace {

// Boxes are big-endian; each is written with a placeholder size that Close
// fills in.
class BoxWriter {
 public:
  explicit BoxWriter(Bytes& out) : out_(out) {}
  void Open(std::string_view type) {
    open_.push_back(out_.size());
    U32(0);
    Tag(type);
  }
  void OpenFull(std::string_view type, std::uint8_t version, std::uint32_t flags) {
    Open(type);
    U32((static_cast<std::uint32_t>(version) << 24) | flags);
  }
  void Close() {
    const std::size_t at = open_.back();
    open_.pop_back();
    const auto size = static_cast<std::uint32_t>(out_.size() - at);
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  }
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v >> 8));
    U8(static_cast<std::uint8_t>(v));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v >> 16));
    U16(static_cast<std::uint16_t>(v));
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v >> 32));
    U32(static_cast<std::uint32_t>(v));
  }
  void Tag(std::string_view t) { out_.insert(out_.end(), t.begin(), t.end()); }
  void Zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  void Append(const Bytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // The identity transform of mvhd and tkhd.
  void Matrix() {
    for (const std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) U32(v);
  }

 private:
  Bytes& out_;
  std::vector<std::size_t> open_;
};

// mvhd, tkhd and mdhd hold 32-bit durations in version 0.
std::uint32_t Clamp32(std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX)); }

}  // namespace

void Mp4Writer::AddSample(std::uint32_t size, std::uint32_t duration, bool key) {
  samples_.push_back({size, duration, key});
  dataSize_ += size;
  duration_ += duration;
}

void Mp4Writer::ExtendLast(std::uint32_t duration) {
  if (samples_.empty()) return;
  samples_.back().duration += duration;
  duration_ += duration;
}

Bytes Mp4Writer::Moov(const Mp4Video& v, std::uint64_t firstOffset, bool wide) const {
  Bytes out;
  BoxWriter b(out);
  const std::uint32_t duration = Clamp32(duration_);
  b.Open("moov");
  b.OpenFull("mvhd", 0, 0);
  b.U32(0);  // created
  b.U32(0);  // modified
  b.U32(v.timescale);
  b.U32(duration);
  b.U32(0x10000);  // rate 1.0
  b.U16(0x100);    // volume 1.0
  b.Zeros(10);
  b.Matrix();
  b.Zeros(24);
  b.U32(2);  // next track id
  b.Close();

  b.Open("trak");
  b.OpenFull("tkhd", 0, 3);  // enabled, in the movie
  b.U32(0);
  b.U32(0);
  b.U32(1);  // track id
  b.U32(0);
  b.U32(duration);
  b.Zeros(8);
  b.U16(0);  // layer
  b.U16(0);  // alternate group
  b.U16(0);  // volume: none for video
  b.U16(0);
  b.Matrix();
  b.U32(static_cast<std::uint32_t>(v.width) << 16);
  b.U32(static_cast<std::uint32_t>(v.height) << 16);
  b.Close();

  b.Open("mdia");
  b.OpenFull("mdhd", 0, 0);
  b.U32(0);
  b.U32(0);
  b.U32(v.timescale);
  b.U32(duration);
  b.U16(0x55C4);  // "und"
  b.U16(0);
  b.Close();
  b.OpenFull("hdlr", 0, 0);
  b.U32(0);
  b.Tag("vide");
  b.Zeros(12);
  b.Tag(std::string_view("VideoHandler\0", 13));
  b.Close();

  b.Open("minf");
  b.OpenFull("vmhd", 0, 1);
  b.Zeros(8);
  b.Close();
  b.Open("dinf");
  b.OpenFull("dref", 0, 0);
  b.U32(1);
  b.OpenFull("url ", 0, 1);  // the data is in this file
  b.Close();
  b.Close();
  b.Close();

  b.Open("stbl");
  b.OpenFull("stsd", 0, 0);
  b.U32(1);
  b.Open("avc1");
  b.Zeros(6);
  b.U16(1);  // data reference
  b.Zeros(16);
  b.U16(static_cast<std::uint16_t>(v.width));
  b.U16(static_cast<std::uint16_t>(v.height));
  b.U32(0x480000);  // 72 dpi
  b.U32(0x480000);
  b.U32(0);
  b.U16(1);  // frames per sample
  b.Zeros(32);  // compressor name
  b.U16(0x18);
  b.U16(0xFFFF);
  b.Open("avcC");
  b.U8(1);
  b.U8(v.sps.size() > 1 ? v.sps[1] : 66);  // profile
  b.U8(v.sps.size() > 2 ? v.sps[2] : 0);   // its constraints
  b.U8(v.sps.size() > 3 ? v.sps[3] : 30);  // level
  b.U8(0xFF);  // 4-byte NAL lengths
  b.U8(0xE1);  // one SPS
  b.U16(static_cast<std::uint16_t>(v.sps.size()));
  b.Append(v.sps);
  b.U8(1);
  b.U16(static_cast<std::uint16_t>(v.pps.size()));
  b.Append(v.pps);
  b.Close();
  b.Close();
  b.Close();

  // Runs of equal durations.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (const Sample& s : samples_) {
    if (!runs.empty() && runs.back().second == s.duration) {
      ++runs.back().first;
    } else {
      runs.emplace_back(1, s.duration);
    }
  }
  b.OpenFull("stts", 0, 0);
  b.U32(static_cast<std::uint32_t>(runs.size()));
  for (const auto& [count, delta] : runs) {
    b.U32(count);
    b.U32(delta);
  }
  b.Close();

  std::uint32_t keys = 0;
  for (const Sample& s : samples_) keys += s.key ? 1 : 0;
  b.OpenFull("stss", 0, 0);
  b.U32(keys);
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    if (samples_[i].key) b.U32(static_cast<std::uint32_t>(i + 1));
  }
  b.Close();

  // Every sample a chunk of its own: one stsc entry, an offset per sample.
  b.OpenFull("stsc", 0, 0);
  b.U32(1);
  b.U32(1);
  b.U32(1);
  b.U32(1);
  b.Close();
  b.OpenFull("stsz", 0, 0);
  b.U32(0);
  b.U32(static_cast<std::uint32_t>(samples_.size()));
  for (const Sample& s : samples_) b.U32(s.size);
  b.Close();
  b.OpenFull(wide ? "co64" : "stco", 0, 0);
  b.U32(static_cast<std::uint32_t>(samples_.size()));
  std::uint64_t offset = firstOffset;
  for (const Sample& s : samples_) {
    if (wide) {
      b.U64(offset);
    } else {
      b.U32(static_cast<std::uint32_t>(offset));
    }
    offset += s.size;
  }
  b.Close();
  b.Close();  // stbl
  b.Close();  // minf
  b.Close();  // mdia
  b.Close();  // trak
  b.Close();  // moov
  return out;
}

Bytes Mp4Writer::Head(const Mp4Video& v) const {
  Bytes head;
  BoxWriter b(head);
  b.Open("ftyp");
  b.Tag("isom");
  b.U32(0x200);
  b.Tag("isomiso2avc1mp41");
  b.Close();
  constexpr std::size_t kMdatHeader = 16;  // with a 64-bit size
  // The moov's size does not depend on the offsets' values, only on their width.
  const std::size_t moovSize = Moov(v, 0, false).size();
  const bool wide = head.size() + moovSize + kMdatHeader + dataSize_ > UINT32_MAX;
  const Bytes moov = Moov(v, 0, wide);
  const Bytes placed = Moov(v, head.size() + moov.size() + kMdatHeader, wide);
  head.insert(head.end(), placed.begin(), placed.end());
  b.U32(1);
  b.Tag("mdat");
  b.U64(kMdatHeader + dataSize_);
  return head;
}

}  // namespace korv
