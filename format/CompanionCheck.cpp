/*
 * Checks what a run companion claims field by field: a bad interval is left out, a bad title is
 * replaced, and a bad size gives way to the key frame's own. The fields are judged independently,
 * so one bad value leaves the others as they were.
 */
#include "format/CompanionCheck.h"

#include <string_view>

#include "base/Gbk.h"
#include "format/FrameRecordReader.h"
#include "format/PictureHeader.h"
#include "format/PlayerTitle.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "format/Split.h"

namespace korv {
namespace {

constexpr std::int32_t kMinIntervalMs = 30, kMaxIntervalMs = 800;

// Only the first region is looked at, and only its picture header.
bool KeyFramePictureSize(const Bytes& keyFrame, std::int32_t& w, std::int32_t& h) {
  const ParsedRecord parsed = ParseFrameRecord(keyFrame.data(), keyFrame.size());
  if (parsed.regions.empty() || !parsed.regions[0].payload) return false;
  const RecordRegion& r = parsed.regions[0];
  return PictureHeaderSize(r.payload, r.payloadSize, w, h);
}

std::string Decimal(std::int64_t v) { return std::to_string(v); }

}  // namespace

// Compared as 64-bit values before narrowing, so a declared side beyond INT32_MAX is refused
// instead of wrapping. The outputs are written only on success.
bool PictureHeaderSize(const std::uint8_t* p, std::size_t size, std::int32_t& width, std::int32_t& height) {
  std::int64_t w = 0, h = 0;
  if (!DeclaredPictureSize(p, size, w, h) || w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
  width = static_cast<std::int32_t>(w);
  height = static_cast<std::int32_t>(h);
  return true;
}

CheckedCompanion CheckRunCompanion(const RunCompanion& c) {
  CheckedCompanion out;
  if (c.intervalMs >= kMinIntervalMs && c.intervalMs <= kMaxIntervalMs) out.intervalMs = c.intervalMs;

  // Bytes that GBK cannot decode do not survive the round trip through UTF-16, so a plain
  // comparison finds them.
  const bool decodes = Utf16ToGbk(GbkToUtf16(c.playerTitle)) == c.playerTitle;
  out.titleReplaced = ContainsSeparator(c.playerTitle) || !decodes;
  out.playerTitle = out.titleReplaced ? DefaultPlayerTitle() : c.playerTitle;

  std::int32_t keyW = 0, keyH = 0;
  const bool haveKey = KeyFramePictureSize(c.keyFrame, keyW, keyH);
  const std::vector<ByteSpan> items = SplitSpans(reinterpret_cast<const std::uint8_t*>(c.screenSizeText.data()),
                                                 c.screenSizeText.size(), FrameSeparator());
  // Both stay 0 unless the text splits into exactly two items, so "640480" without a separator
  // counts as not positive.
  std::int64_t w = 0, h = 0;
  if (items.size() == 2) {
    w = LeadingInt(items[0].View());
    h = LeadingInt(items[1].View());
  }
  const bool positive = w > 0 && h > 0;
  // The key frame is an upper bound: against 640x480, 320x200 is kept and 641x480 is not.
  const bool fitsKey = !haveKey || (w <= keyW && h <= keyH);
  if (!positive || !fitsKey) {
    // The interval and title already set are still returned; only the size stays empty.
    if (!haveKey) return out;
    w = keyW;
    h = keyH;
    out.sizeFromKeyFrame = true;
  }
  out.screenSizeText = Decimal(w) + std::string(FrameSeparator()) + Decimal(h);
  return out;
}

}  // namespace korv
