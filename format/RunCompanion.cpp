/*
 * Encodes and checks the run companion, derives the recording trailer from it, and finds the last
 * whole frame of a raw stream. Encoder and decoder share one layout of 24 header bytes, three
 * variable fields and a CRC, so a change to one needs the other. For the stream, Feed matches the
 * separator and passes the bytes to Take, which sizes the frame and keeps its head; EndFrame then
 * has LaidOut judge that head and starts the next frame.
 */
#include "format/RunCompanion.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "format/CompressedBlock.h"
#include "format/FrameRecordWriter.h"
#include "format/Separators.h"

namespace korv {
namespace {

constexpr std::uint8_t kMagic[4] = {'K', 'R', 'U', 'N'};
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kCrcSize = 4;
// Directories longer than this (over 5000 regions) are not the recorder's.
constexpr std::size_t kHeadCap = 64 * 1024;

// `head` holds the record's first bytes (at most `size` of them).
bool LaidOut(const std::uint8_t* head, std::size_t headSize, std::uint64_t size) {
  if (size == 0) return true;
  const std::uint8_t* end = head + headSize;
  const std::uint8_t* at = std::search(head, end, std::begin(kFrameMarker), std::end(kFrameMarker));
  if (at == end) return false;
  const std::size_t markerAt = static_cast<std::size_t>(at - head);
  // The directory before the marker consists of 12-byte entries with the payload length at offset
  // 8. Two regions of 40 and 7 bytes put the marker at 24, and the record must end 47 bytes after
  // the marker.
  if (markerAt % 12 != 0) return false;
  std::uint64_t payloads = 0;
  for (std::size_t k = 0; k < markerAt / 12; ++k) {
    const std::int32_t length = LoadI32(head, headSize, 12 * k + 8);
    if (length < 0) return false;
    payloads += static_cast<std::uint32_t>(length);
  }
  return size == markerAt + sizeof kFrameMarker + payloads;
}

}  // namespace

Bytes EncodeRunCompanion(const RunCompanion& c) {
  if (c.playerTitle.size() > kMaxCompanionTitle || c.screenSizeText.size() > kMaxCompanionSizeText ||
      c.keyFrame.size() > kMaxCompanionKeyFrame)
    return {};
  Bytes out(std::begin(kMagic), std::end(kMagic));
  out.reserve(kHeaderSize + c.playerTitle.size() + c.screenSizeText.size() + c.keyFrame.size() + kCrcSize);
  PutU32(out, kRunCompanionVersion);
  PutI32(out, c.intervalMs);
  PutU32(out, static_cast<std::uint32_t>(c.playerTitle.size()));
  PutU32(out, static_cast<std::uint32_t>(c.screenSizeText.size()));
  PutU32(out, static_cast<std::uint32_t>(c.keyFrame.size()));
  out.insert(out.end(), c.playerTitle.begin(), c.playerTitle.end());
  out.insert(out.end(), c.screenSizeText.begin(), c.screenSizeText.end());
  out.insert(out.end(), c.keyFrame.begin(), c.keyFrame.end());
  PutU32(out, Crc32(out.data(), out.size()));
  return out;
}

bool DecodeRunCompanion(const std::uint8_t* data, std::size_t size, RunCompanion& out) {
  if (!data || size < kHeaderSize + kCrcSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  if (LoadU32(data, size, 4) != kRunCompanionVersion) return false;
  const std::uint32_t title = LoadU32(data, size, 12);
  const std::uint32_t sizeText = LoadU32(data, size, 16);
  const std::uint32_t keyFrame = LoadU32(data, size, 20);
  if (title > kMaxCompanionTitle || sizeText > kMaxCompanionSizeText || keyFrame > kMaxCompanionKeyFrame)
    return false;
  // Summed in 64 bits; the exact match with `size` is what keeps the field offsets below inside
  // the data.
  const std::uint64_t total = std::uint64_t{kHeaderSize} + title + sizeText + keyFrame + kCrcSize;
  if (total != size) return false;
  if (Crc32(data, size - kCrcSize) != LoadU32(data, size, size - kCrcSize)) return false;
  const auto* p = reinterpret_cast<const char*>(data + kHeaderSize);
  RunCompanion c;
  c.intervalMs = LoadI32(data, size, 8);
  c.playerTitle.assign(p, title);
  c.screenSizeText.assign(p + title, sizeText);
  c.keyFrame.assign(data + kHeaderSize + title + sizeText, data + kHeaderSize + title + sizeText + keyFrame);
  out = std::move(c);
  return true;
}

std::filesystem::path CompanionPathFor(const std::filesystem::path& output) {
  std::filesystem::path p = output;
  p += ".korvrun";
  return p;
}

RecordingTrailer TrailerFromCompanion(const RunCompanion& c, std::size_t frames) {
  RecordingTrailer t;
  t.intervalMs = c.intervalMs;
  t.playerTitle = c.playerTitle;
  t.screenSizeText = c.screenSizeText;
  t.keyFrame = c.keyFrame;
  // A negative interval counts as 0. Floating point lets the product be compared before the cast:
  // 30,000,000 frames of 100 ms are 3,000,000,000, over INT32_MAX, and are held at that.
  const long double elapsed = static_cast<long double>(frames) * std::max(c.intervalMs, 0);
  t.elapsedMs = elapsed >= INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(elapsed);
  return t;
}

// ---- whole frames --------------------------------------------------------------

// FrameSeparator's first byte occurs nowhere else in it, so a failed partial
// match never hides the start of another: its bytes all belong to the frame.
void WholeFrameScanner::Feed(const std::uint8_t* data, std::size_t size) {
  const std::string_view sep = FrameSeparator();
  const auto first = static_cast<std::uint8_t>(sep[0]);
  std::size_t i = 0;
  while (i < size) {
    // matched_ outlives the call, so a separator split between two pieces is still found.
    if (matched_ == 0) {
      const void* hit = std::memchr(data + i, first, size - i);
      const std::size_t stop = hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) : size;
      Take(data + i, stop - i);
      i = stop;
      if (!hit) break;
      Take(data + i++, 1);
      matched_ = 1;
    } else if (data[i] == static_cast<std::uint8_t>(sep[matched_])) {
      Take(data + i++, 1);
      // fed_ still excludes this piece and i is already past the separator: 100 bytes fed earlier
      // and i at 20 give an end of 120.
      if (++matched_ == sep.size()) EndFrame(fed_ + i);
    } else {
      matched_ = 0;  // look at this byte again as a possible start
    }
  }
  fed_ += size;
}

void WholeFrameScanner::Take(const std::uint8_t* data, std::size_t size) {
  frameSize_ += size;
  // Only the first 64 KiB are stored, but every byte is counted: with 65000 in head_, a piece of
  // 1000 adds 536 there and 1000 to frameSize_.
  const std::size_t room = kHeadCap - std::min(kHeadCap, head_.size());
  head_.insert(head_.end(), data, data + std::min(room, size));
}

void WholeFrameScanner::EndFrame(std::uint64_t end) {
  // Take also received the separator, so its length comes off here, and the head is cut to the
  // record so that LaidOut sees no separator bytes after it.
  const std::uint64_t recordSize = frameSize_ - FrameSeparator().size();
  const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(head_.size(), recordSize));
  ++result_.frames;
  if (LaidOut(head_.data(), headSize, recordSize)) ++result_.records;
  result_.end = end;
  frameSize_ = 0;
  head_.clear();
  matched_ = 0;
}

WholeFrames FindWholeFrames(const std::uint8_t* data, std::size_t size) {
  WholeFrameScanner scanner;
  scanner.Feed(data, size);
  return scanner.result();
}

bool IsLaidOutAsFrameRecord(const std::uint8_t* record, std::size_t size) {
  // The whole record serves as the head, so the scanner's 64 KiB limit does not apply.
  return LaidOut(record, size, size);
}

}  // namespace korv
