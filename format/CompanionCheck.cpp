#include "format/CompanionCheck.h"

#include <cstring>
#include <string_view>

#include "base/Gbk.h"
#include "format/FrameRecordReader.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "format/Split.h"

namespace korv {
namespace {

constexpr std::int32_t kMinIntervalMs = 30, kMaxIntervalMs = 800;

std::uint32_t LoadU16BE(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t LoadU32BE(const std::uint8_t* p) { return LoadU16BE(p) << 16 | LoadU16BE(p + 2); }

bool JpegSize(const std::uint8_t* p, std::size_t size, std::uint32_t& w, std::uint32_t& h) {
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (p[at] != 0xFF) return false;
    const std::uint8_t marker = p[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const std::size_t length = LoadU16BE(p + at + 2);
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (at + 9 > size) return false;
      h = LoadU16BE(p + at + 5);
      w = LoadU16BE(p + at + 7);
      return true;
    }
    if (marker == 0xDA || length < 2) return false;
    at += 2 + length;
  }
  return false;
}

bool HoldsSeparator(std::string_view text) {
  for (std::string_view sep : {ContainerSeparator(), FieldSeparator(), FrameSeparator()})
    if (text.find(sep) != std::string_view::npos) return true;
  return false;
}

bool KeyFramePictureSize(const Bytes& keyFrame, std::int32_t& w, std::int32_t& h) {
  const ParsedRecord parsed = ParseFrameRecord(keyFrame.data(), keyFrame.size());
  if (parsed.regions.empty() || !parsed.regions[0].payload) return false;
  const RecordRegion& r = parsed.regions[0];
  return PictureHeaderSize(r.payload, r.payloadSize, w, h);
}

std::string Decimal(std::int64_t v) { return std::to_string(v); }

}  // namespace

bool PictureHeaderSize(const std::uint8_t* p, std::size_t size, std::int32_t& width, std::int32_t& height) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::int64_t w = 0, h = 0;
  if (size >= 26 && p[0] == 'B' && p[1] == 'M') {
    w = LoadI32(p, size, 18);
    h = LoadI32(p, size, 22);
    if (h < 0) h = -h;  // a top-down bitmap
  } else if (size >= 24 && std::memcmp(p, kPng, 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
    w = LoadU32BE(p + 16);
    h = LoadU32BE(p + 20);
  } else if (size >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
    std::uint32_t jw = 0, jh = 0;
    if (!JpegSize(p, size, jw, jh)) return false;
    w = jw;
    h = jh;
  } else {
    return false;
  }
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
  width = static_cast<std::int32_t>(w);
  height = static_cast<std::int32_t>(h);
  return true;
}

CheckedCompanion CheckRunCompanion(const RunCompanion& c) {
  CheckedCompanion out;
  if (c.intervalMs >= kMinIntervalMs && c.intervalMs <= kMaxIntervalMs) out.intervalMs = c.intervalMs;

  const bool decodes = Utf16ToGbk(GbkToUtf16(c.playerTitle)) == c.playerTitle;
  out.titleReplaced = HoldsSeparator(c.playerTitle) || !decodes;
  out.playerTitle = out.titleReplaced ? Utf8ToGbk("正在播放") : c.playerTitle;

  std::int32_t keyW = 0, keyH = 0;
  const bool haveKey = KeyFramePictureSize(c.keyFrame, keyW, keyH);
  const std::vector<ByteSpan> items = SplitSpans(reinterpret_cast<const std::uint8_t*>(c.screenSizeText.data()),
                                                 c.screenSizeText.size(), FrameSeparator());
  std::int64_t w = 0, h = 0;
  if (items.size() == 2) {
    w = LeadingInt(items[0].View());
    h = LeadingInt(items[1].View());
  }
  const bool positive = w > 0 && h > 0;
  const bool fitsKey = !haveKey || (w <= keyW && h <= keyH);
  if (!positive || !fitsKey) {
    if (!haveKey) return out;
    w = keyW;
    h = keyH;
    out.sizeFromKeyFrame = true;
  }
  out.screenSizeText = Decimal(w) + std::string(FrameSeparator()) + Decimal(h);
  return out;
}

}  // namespace korv
