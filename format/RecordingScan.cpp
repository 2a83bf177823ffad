// Checking and loading recordings from memory: no file access here, so that
// the player links none of the file code.
#include "format/RecordingFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "format/CompressedBlock.h"
#include "format/PayloadScanner.h"
#include "format/RecordingStream.h"
#include "format/Separators.h"

namespace korv {
namespace {

// Runs the container rule and streams the payload through `scanner`.
// Returns the container piece count; payloadOk tells whether the payload
// decompressed (a failed one counts as empty, so as 0 pieces).
std::size_t ScanRecording(const std::uint8_t* data, std::size_t size, PayloadScanner& scanner, bool& payloadOk,
                          const std::function<void(std::size_t, std::size_t)>& progress = {}) {
  payloadOk = false;
  const std::size_t pieces = CountPieces(data, size, ContainerSeparator());
  if (pieces != 2) return pieces;
  const std::vector<ByteSpan> spans = SplitSpans(data, size, ContainerSeparator());
  const ByteSpan block = spans[1];
  // Percent of the declared payload length inflated so far.
  const std::uint64_t declared = LoadU32(block.data, block.size, 4);
  std::uint64_t inflated = 0;
  std::size_t shown = 0;
  payloadOk = DecompressStream(block.data, block.size, [&](const std::uint8_t* p, std::size_t n) {
    scanner.Feed(p, n);
    inflated += n;
    if (progress && declared > 0) {
      const std::size_t percent = static_cast<std::size_t>(std::min<std::uint64_t>(inflated * 100 / declared, 100));
      if (percent != shown) progress(shown = percent, 100);
    }
    return true;
  });
  if (payloadOk) scanner.End();
  return pieces;
}

}  // namespace

RecordingCheck CheckRecordingBytes(const std::uint8_t* data, std::size_t size) {
  RecordingCheck check;
  try {
    PayloadScanner scanner(false, false);
    bool payloadOk = false;
    check.containerPieces = ScanRecording(data, size, scanner, payloadOk);
    if (payloadOk) check.payloadPieces = scanner.fieldCount;
  } catch (...) {
    check.payloadPieces = 0;
  }
  return check;
}

LoadResult LoadRecording(const std::uint8_t* data, std::size_t size,
                         const std::function<void(std::size_t, std::size_t)>& progress) {
  LoadResult result;
  try {
    PayloadScanner scanner(true, true);
    bool payloadOk = false;
    const std::size_t pieces = ScanRecording(data, size, scanner, payloadOk, progress);
    if (pieces != 2) {
      result.error = LoadError::ContainerPieces;
      result.pieces = pieces;
      return result;
    }
    const std::size_t fields = payloadOk ? scanner.fieldCount : 0;
    if (fields != 6) {
      result.error = LoadError::PayloadPieces;
      result.pieces = fields;
      return result;
    }
    LoadedRecording& r = result.recording;
    RecordingInfo info;
    ParseRecordingInfo(scanner.fields + 1, SIZE_MAX, info);
    r.intervalMs = info.intervalMs;
    r.title = std::move(info.title);
    r.width = info.width;
    r.height = info.height;
    r.durationMs = info.durationMs;
    r.keyFrame = std::move(info.keyFrame);
    r.frames = std::move(scanner.frames);
    if (progress) progress(100, 100);
    return result;
  } catch (...) {
    // Out of memory: as if the payload had not decompressed.
    result = LoadResult{};
    result.error = LoadError::PayloadPieces;
    result.pieces = 0;
    result.outOfMemory = true;
    return result;
  }
}

std::int32_t LeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<std::int64_t>(INT32_MAX) + 1) break;  // saturates below
  }
  if (negative) v = -v;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace korv
