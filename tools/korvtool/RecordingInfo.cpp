/*
 * Gathers figures about a recording and prints them as text or JSON. Inspect parses each frame
 * record into regions and has SniffPayload read kind, size and bit depth from the payload's first
 * bytes, without decoding a picture. Count merges equal kinds and depths into tallies, in the
 * order they first appear. InfoText and InfoJson only format the result, so they show the same
 * totals.
 */
#include "tools/korvtool/RecordingInfo.h"

#include <cstdio>

#include "base/Gbk.h"
#include "export/RecordingFrames.h"
#include "format/FormatDuration.h"
#include "format/FrameRecordReader.h"

namespace korv::tool {
namespace {

// Gives 0 when the four bytes are not all there, so a cut-off header reads as size 0.
std::uint32_t LoadU32BE(const std::uint8_t* p, std::size_t size, std::size_t off) {
  if (off + 4 > size) return 0;
  return (std::uint32_t{p[off]} << 24) | (std::uint32_t{p[off + 1]} << 16) | (std::uint32_t{p[off + 2]} << 8) |
         p[off + 3];
}

// Steps from segment to segment after the two-byte start marker until a frame header gives the
// size. Any return before that leaves width, height and bits as they were.
void SniffJpeg(const std::uint8_t* p, std::size_t size, PayloadShape& shape) {
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (p[at] != 0xFF) return;
    const std::uint8_t marker = p[at + 1];
    // A marker may be preceded by extra 0xFF fill bytes; skip one and look again.
    if (marker == 0xFF) { ++at; continue; }
    const std::size_t length = (std::size_t{p[at + 2]} << 8) | p[at + 3];
    // C4, C8 and CC fall in the same range but do not start a frame: they are Huffman tables, a
    // reserved code and arithmetic conditioning.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // The fields below reach up to p[at + 9].
      if (at + 10 > size) return;
      shape.height = (p[at + 5] << 8) | p[at + 6];
      shape.width = (p[at + 7] << 8) | p[at + 8];
      // Sample precision times components: 8 bits and 3 components give 24.
      shape.bits = p[at + 4] * p[at + 9];
      return;
    }
    // Compressed data follows a start of scan, so no more segments can be stepped over. A length
    // below 2 is invalid, as it counts its own two bytes.
    if (marker == 0xDA || length < 2) return;
    // The marker's 2 bytes plus the length: a segment at 2 with length 16 leads to 20.
    at += 2 + length;
  }
}

void Count(std::vector<PayloadTally>& tallies, const PayloadShape& shape) {
  for (PayloadTally& t : tallies) {
    if (t.kind == shape.kind && t.bits == shape.bits) {
      ++t.regions;
      return;
    }
  }
  tallies.push_back({shape.kind, shape.bits, 1});
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Leaves out an unknown depth: "png 24-bit", but just "other" when bits is 0.
std::string PayloadLabel(const PayloadTally& t) {
  std::string s = PayloadKindName(t.kind);
  if (t.bits) s += " " + std::to_string(t.bits) + "-bit";
  return s;
}

}  // namespace

const char* PayloadKindName(PayloadKind kind) {
  switch (kind) {
    case PayloadKind::Raw: return "raw";
    case PayloadKind::Png: return "png";
    case PayloadKind::Jpeg: return "jpeg";
    default: return "other";
  }
}

PayloadShape SniffPayload(const std::uint8_t* p, std::size_t size) {
  PayloadShape shape;
  if (size >= 2 && p[0] == 'B' && p[1] == 'M') {
    shape.kind = PayloadKind::Raw;
    shape.width = LoadI32(p, size, 18);
    const std::int64_t h = LoadI32(p, size, 22);
    // A negative height marks a bitmap stored top-down. Negating in 64 bits keeps even the lowest
    // 32-bit value in range.
    shape.height = h < 0 ? -h : h;
    shape.bits = LoadU16(p, size, 28);
  } else if (size >= 8 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') {
    shape.kind = PayloadKind::Png;
    shape.width = LoadU32BE(p, size, 16);
    shape.height = LoadU32BE(p, size, 20);
    if (size > 25) {
      // Channels by PNG colour type; 1 and 5 do not exist and give 0. Type 6 at 8 bits a channel
      // gives 8 * 4 = 32, a palette picture at 8 bits gives 8.
      static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
      const int type = p[25];
      shape.bits = type <= 6 ? p[24] * channels[type] : 0;
    }
  } else if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
    shape.kind = PayloadKind::Jpeg;
    SniffJpeg(p, size, shape);
  }
  return shape;
}

// The temporary only borrows `rec` and lasts until the call returns.
RecordingInfo Inspect(const LoadedRecording& rec) { return Inspect(RecordingFrames(rec)); }

RecordingInfo Inspect(const RecordingFrames& rec) {
  RecordingInfo info;
  info.intervalMs = rec.intervalMs();
  info.titleUtf8 = GbkToUtf8(rec.title());
  info.width = rec.width();
  info.height = rec.height();
  info.durationMs = rec.durationMs();
  info.deltaFrames = rec.frameCount();
  // The visitor never stops the walk, so false here means that a frame could not be read.
  info.framesRead = rec.ForEachFrame([&](const std::uint8_t* frame, std::size_t size) {
    for (const RecordRegion& r : ParseFrameRecord(frame, size).regions) {
      ++info.regions;
      info.regionBytes += r.payloadSize;
      // A region without payload counts as a region but not in the tallies.
      if (r.payloadSize) Count(info.payloads, SniffPayload(r.payload, r.payloadSize));
    }
    return true;
  });
  const Bytes& keyFrame = rec.keyFrame();
  // The key frame's regions are kept out of `regions` and `regionBytes`, so the average describes
  // delta frames alone; its payloads do join the tallies.
  info.keyFrameBytes = keyFrame.size();
  const ParsedRecord key = ParseFrameRecord(keyFrame.data(), keyFrame.size());
  info.keyFrameRegions = key.regions.size();
  for (std::size_t i = 0; i < key.regions.size(); ++i) {
    const RecordRegion& r = key.regions[i];
    if (!r.payloadSize) continue;
    const PayloadShape shape = SniffPayload(r.payload, r.payloadSize);
    // Only the first region describes the key frame; if it has no payload, the shape stays at its
    // defaults.
    if (i == 0) info.keyFrameShape = shape;
    Count(info.payloads, shape);
  }
  return info;
}

std::string InfoText(const RecordingInfo& info) {
  std::string s;
  s += "interval: " + std::to_string(info.intervalMs) + " ms\n";
  s += "title: " + info.titleUtf8 + "\n";
  s += "screen: " + std::to_string(info.width) + "x" + std::to_string(info.height) + "\n";
  s += "recorded time: " + FormatDuration(info.durationMs) + " (" + std::to_string(info.durationMs) + " ms)\n";
  s += "delta frames: " + std::to_string(info.deltaFrames) + "\n";
  s += "payloads:";
  if (info.payloads.empty()) s += " none";
  for (std::size_t i = 0; i < info.payloads.size(); ++i) {
    s += (i ? ", " : " ") + PayloadLabel(info.payloads[i]) + " (" + std::to_string(info.payloads[i].regions) +
         (info.payloads[i].regions == 1 ? " region)" : " regions)");
  }
  s += "\n";
  // Avoids dividing by zero without regions; the division rounds down, so 1000 bytes in 3 regions
  // give 333.
  const std::uint64_t average = info.regions ? info.regionBytes / info.regions : 0;
  s += "region bytes: " + std::to_string(info.regionBytes) + " in " + std::to_string(info.regions) +
       " regions, " + std::to_string(average) + " average\n";
  s += "key frame: " + std::to_string(info.keyFrameBytes) + " bytes";
  // The size is left out when neither side is known.
  if (info.keyFrameShape.width || info.keyFrameShape.height) {
    s += ", " + std::to_string(info.keyFrameShape.width) + "x" + std::to_string(info.keyFrameShape.height) + " " +
         PayloadKindName(info.keyFrameShape.kind);
  }
  s += "\n";
  return s;
}

std::string InfoJson(const RecordingInfo& info) {
  const std::uint64_t average = info.regions ? info.regionBytes / info.regions : 0;
  std::string s = "{\n";
  s += "  \"interval_ms\": " + std::to_string(info.intervalMs) + ",\n";
  s += "  \"title\": " + JsonString(info.titleUtf8) + ",\n";
  s += "  \"width\": " + std::to_string(info.width) + ",\n";
  s += "  \"height\": " + std::to_string(info.height) + ",\n";
  s += "  \"recorded_time\": " + JsonString(FormatDuration(info.durationMs)) + ",\n";
  s += "  \"recorded_ms\": " + std::to_string(info.durationMs) + ",\n";
  s += "  \"delta_frames\": " + std::to_string(info.deltaFrames) + ",\n";
  s += "  \"payloads\": [";
  for (std::size_t i = 0; i < info.payloads.size(); ++i) {
    const PayloadTally& t = info.payloads[i];
    // The kind names are fixed plain words, so they need no escaping, unlike the title.
    s += std::string(i ? ", " : "") + "{\"kind\": \"" + PayloadKindName(t.kind) + "\", \"bits\": " +
         std::to_string(t.bits) + ", \"regions\": " + std::to_string(t.regions) + "}";
  }
  s += "],\n";
  s += "  \"regions\": " + std::to_string(info.regions) + ",\n";
  s += "  \"region_bytes\": " + std::to_string(info.regionBytes) + ",\n";
  s += "  \"region_bytes_average\": " + std::to_string(average) + ",\n";
  s += "  \"key_frame_bytes\": " + std::to_string(info.keyFrameBytes) + ",\n";
  s += "  \"key_frame_width\": " + std::to_string(info.keyFrameShape.width) + ",\n";
  s += "  \"key_frame_height\": " + std::to_string(info.keyFrameShape.height) + "\n";
  s += "}\n";
  return s;
}

}  // namespace korv::tool
