/*
 * Sorts out what a broken recording still holds and rebuilds a playable file from it.
 * SalvageRecording classifies the bytes and fills a Salvage with whole frames and any trailer
 * fields; RepairRefusal, RecordedValues and PlayerImageFrom help a caller decide whether to go on
 * and with which options. RepairRecording then assembles the trailer and passes the frames through
 * WriteRebuilt to FinishRecordingBeside. The frames are not copied: Salvage::stream points into
 * the input file or into Salvage::inflated, so both must stay alive and unchanged until the repair
 * is written.
 */
#include "tools/korvtool/Repair.h"

#include <algorithm>
#include <cstring>
#include <climits>
#include <system_error>

#include "base/FileIo.h"
#include "base/SystemError.h"
#include "codec/PngCodec.h"
#include "export/FrameComposer.h"
#include "format/CompanionCheck.h"
#include "format/CompressedBlock.h"
#include "format/FrameRecordReader.h"
#include "format/FrameRecordWriter.h"
#include "format/RecordingFile.h"
#include "format/RecordingStream.h"
#include "format/RunCompanion.h"
#include "format/Separators.h"
#include "tools/korvtool/FileAccess.h"
#include "tools/korvtool/RecordingOutput.h"

namespace korv::tool {
namespace {

// Separators hold bytes above 0x7F: compare as unsigned bytes, never as char.
const std::uint8_t* Find(const std::uint8_t* begin, const std::uint8_t* end, std::string_view needle) {
  // Returns end when the needle is absent, which callers use as "up to the end of the data".
  const auto* n = reinterpret_cast<const std::uint8_t*>(needle.data());
  return std::search(begin, end, n, n + needle.size());
}
Bytes::const_iterator Find(const Bytes& hay, std::string_view needle) {
  return hay.begin() + (Find(hay.data(), hay.data() + hay.size(), needle) - hay.data());
}

std::string U8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// Takes a view, not a copy, up to the offset where the whole frames end. With 100 bytes and that
// offset at 90, 10 bytes are counted as dropped.
void TakeWholeFrames(const std::uint8_t* data, std::size_t size, Salvage& s) {
  const WholeFrames whole = FindWholeFrames(data, size);
  s.stream = {data, static_cast<std::size_t>(whole.end)};
  s.frames = whole.frames;
  s.strayFrames = whole.frames - whole.records;
  s.bytesDropped = size - static_cast<std::size_t>(whole.end);
}

std::uint32_t LoadU32BE(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Every chunk's CRC holds and the last one is IEND, ending the payload.
bool PngChunksHold(const std::uint8_t* p, std::size_t size) {
  // Chunks start after the eight-byte signature.
  std::size_t at = 8;
  // Twelve bytes are a chunk's fixed part: length, type and CRC, four each.
  while (at + 12 <= size) {
    const std::uint32_t length = LoadU32BE(p + at);
    // Compared by subtraction, which the loop condition keeps from going below zero; adding a huge
    // length from damaged data to the offset could wrap on a 32-bit build.
    if (length > size - at - 12) return false;
    // The CRC covers the type and the data but not the length, hence the start at + 4 and the size
    // length + 4.
    if (Crc32(p + at + 4, length + 4) != LoadU32BE(p + at + 8 + length)) return false;
    const bool end = std::memcmp(p + at + 4, "IEND", 4) == 0;
    at += 12 + length;
    // Bytes after IEND fail the payload just as a missing IEND does.
    if (end) return at == size;
  }
  return false;
}

bool RegionPassesItsChecks(const std::uint8_t* p, std::size_t size) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(p, kPng, 8) == 0) return PngChunksHold(p, size);
  // Only the two ends are compared, so damage in the middle of a JPEG goes unnoticed here. Four
  // bytes are the least that can hold both markers.
  if (size >= 2 && p[0] == 0xFF && p[1] == 0xD8) return size >= 4 && p[size - 2] == 0xFF && p[size - 1] == 0xD9;
  if (size >= 2 && p[0] == 'B' && p[1] == 'M') return PayloadFitsItsBytes(CompletePayload(p, size));
  return true;  // nothing in its bytes to check it by
}

// Inflated data that failed zlib's check is kept up to the first frame that
// fails its own; the trailer only when the key frame's own block inflates,
// which a decoder thrown off by the damage would not have produced.
void TrustUpToTheDamage(std::vector<ByteSpan>& fields, bool lastWhole, Salvage& s) {
  // No fields means the output ended inside the first one, so all of it is frame stream.
  const ByteSpan stream = fields.empty() ? ByteSpan{s.inflated.data(), s.inflated.size()} : fields[0];
  const std::vector<ByteSpan> frames = SplitSpans(stream.data, stream.size, FrameSeparator());
  std::size_t good = 0;
  while (good < frames.size() && FramePassesItsChecks(frames[good].data, frames[good].size)) ++good;
  // Asks for all six fields, the last closed by its separator, and a key frame block that
  // inflates.
  const bool keyWhole = lastWhole && fields.size() == 6 && !Decompress(fields[5].data, fields[5].size).empty();
  if (good == frames.size() && keyWhole) {
    // No frame shows the damage: it lies beyond them, or where no check sees it.
    s.damageAt = static_cast<std::uint64_t>(stream.data - s.inflated.data()) + stream.size;
    return;
  }
  const std::size_t sep = FrameSeparator().size();
  std::size_t end = 0;
  // Each good frame counts with its separator: if frames of 100 and 80 bytes pass and a third
  // fails, the kept length is 180 plus two separators.
  for (std::size_t k = 0; k < good; ++k) end += frames[k].size + sep;
  // An offset into the inflated data, not into the file.
  s.damageAt = static_cast<std::uint64_t>(stream.data - s.inflated.data()) + end;
  s.framesLeftOut = frames.size() - good;
  const ByteSpan kept{stream.data, end};
  // Either the later fields are kept behind the shortened stream, or only the stream is. The
  // single field left in the second case is what makes SalvageCut try the flush point.
  if (keyWhole) {
    fields[0] = kept;
  } else {
    fields = {kept};
  }
}

// The flush point before field 2 lets fields 2 to 6 inflate on their own,
// whatever damage lies in the frames before it; the key frame's own block
// check vouches for them.
void TakeTrailerAtTheFlushPoint(const Bytes& file, Salvage& s) {
  // Fills in what the damage cost the trailer, and leaves it alone if the stream does not open or
  // reports itself checked whole. The elapsed time is not taken over, so a repair has to work it
  // out from the frames that were kept.
  RecordingStream stream;
  if (stream.Open(file.data(), file.size()) != LoadError::None || stream.checkedWhole()) return;
  const RecordingInfo& info = stream.info();
  s.intervalMs = info.intervalMs;
  s.title = info.title;
  // Put back into the text form that ParseScreenSizeText reads.
  s.screenSizeText = std::to_string(info.width) + std::string(FrameSeparator()) + std::to_string(info.height);
  s.keyFrame = info.keyFrame;
}

// A recording file whose compressed payload ends early: inflate what is
// there, keep the whole frames, and whichever later fields came out whole.
void SalvageCut(const Bytes& file, Salvage& s) {
  // Without a container separator there is nothing behind the program.
  const auto at = Find(file, ContainerSeparator());
  if (at == file.end()) {
    s.kind = Salvage::Kind::Program;
    return;
  }
  s.playerImage.assign(file.begin(), at);
  const std::size_t block = static_cast<std::size_t>(at - file.begin()) + ContainerSeparator().size();
  // A cut stream fails at its end; what came out before that is good. A
  // stream that zlib finds wrong (a bad code, "incorrect data check") is not.
  BlockInflater inflater([&](const std::uint8_t* p, std::size_t n) {
    s.inflated.insert(s.inflated.end(), p, p + n);
    return true;
  });
  // Feed's failure counts as damage only if some output came first; with no output at all the kind
  // becomes Damaged below.
  s.dataDamaged = !inflater.Feed(file.data() + block, file.size() - block) && !s.inflated.empty();
  if (s.inflated.empty()) {
    s.kind = Salvage::Kind::Damaged;
    return;
  }
  s.kind = Salvage::Kind::CutRecording;
  // These spans point into s.inflated, so nothing may be appended to it from here on. Moving the
  // Salvage is fine, as the vector's buffer moves along.
  std::vector<ByteSpan> fields = SplitSpans(s.inflated.data(), s.inflated.size(), FieldSeparator());
  const std::string_view sep = FieldSeparator();
  // The min keeps the subtraction from wrapping when fewer bytes than a separator came out.
  const bool lastWhole = AsView(s.inflated).substr(s.inflated.size() - std::min(s.inflated.size(), sep.size())) == sep;
  if (!lastWhole) fields.pop_back();  // cut inside it
  if (s.dataDamaged) {
    TrustUpToTheDamage(fields, lastWhole, s);
    if (fields.size() == 1) TakeTrailerAtTheFlushPoint(file, s);
  }
  // The cut fell inside the frame stream, so there is no field to read a trailer value from.
  if (fields.empty()) {
    TakeWholeFrames(s.inflated.data(), s.inflated.size(), s);
    return;
  }
  TakeWholeFrames(fields[0].data, fields[0].size, s);
  auto i32 = [](const ByteSpan& f) { return LoadI32(f.data, f.size, 0); };
  // The count tells which fields survived: a cut inside the fourth leaves three, that is frames,
  // interval and title, and the rest stay unset.
  if (fields.size() > 1) s.intervalMs = i32(fields[1]);
  if (fields.size() > 2) s.title = Text(fields[2].View());
  if (fields.size() > 3) s.screenSizeText = Text(fields[3].View());
  // The recorded time covers every frame: with some left out it is frames x interval.
  if (fields.size() > 4 && s.framesLeftOut == 0) s.elapsedMs = i32(fields[4]);
  if (fields.size() > 5) {
    // The key frame is a compressed block of its own inside the inflated data. If it does not
    // inflate, keyFrame stays unset rather than empty.
    Bytes key = Decompress(fields[5].data, fields[5].size);
    if (!key.empty()) s.keyFrame = std::move(key);
  }
}

// Draws the first frame on a picture of the chosen screen size and wraps the result as a record
// with one region at 0,0. That region spans the whole screen, which is what KeyFrameSize reads a
// size from. Empty on an encoding failure.
Bytes KeyFrameOverBlack(ByteSpan first, const RepairOptions& o, PictureDecoder& decoder) {
  FrameComposer composer(o.width, o.height, decoder);
  composer.Apply(first.data, first.size);
  Bytes png;
  if (!EncodeRgbPng(composer.picture().View(), png)) return {};
  FrameRecordWriter writer(png.size() + 64);
  writer.Start(1);
  writer.Append(0, 0, png.data(), static_cast<std::int32_t>(png.size()));
  return writer.Finish();
}

std::string Because(const std::string& what, const std::string& reason) {
  return reason.empty() ? what : what + ": " + reason;
}

}  // namespace

// The order of the tests matters: a valid recording also starts with MZ, so it must be recognised
// before the file is treated as a cut one. An empty file keeps the default kind, Empty.
Salvage SalvageRecording(const Bytes& file) {
  Salvage s;
  if (file.empty()) return s;
  if (CheckRecordingBytes(file.data(), file.size()).Valid()) {
    s.kind = Salvage::Kind::Valid;
  } else if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') {
    // A frame stream never starts so: its first bytes are a region's x, or the marker.
    SalvageCut(file, s);
  } else {
    TakeWholeFrames(file.data(), file.size(), s);
    // Only when every whole frame is stray is the file rejected: 5 stray of 5 is NotARecording, 4
    // of 5 is still RawStream. With no whole frame it stays RawStream and RepairRefusal decides.
    s.kind = s.frames > 0 && s.strayFrames == s.frames ? Salvage::Kind::NotARecording : Salvage::Kind::RawStream;
  }
  return s;
}

// The layout is tested before the record is parsed for its regions; a region without a payload is
// passed over.
bool FramePassesItsChecks(const std::uint8_t* record, std::size_t size) {
  if (!IsLaidOutAsFrameRecord(record, size)) return false;
  for (const RecordRegion& r : ParseFrameRecord(record, size).regions)
    if (r.payload && !RegionPassesItsChecks(r.payload, r.payloadSize)) return false;
  return true;
}

// Width and height are written only on success, so a failed call leaves the caller's values as
// they were.
bool ParseScreenSizeText(const Text& text, std::int32_t& width, std::int32_t& height) {
  const std::vector<ByteSpan> items =
      SplitSpans(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), FrameSeparator());
  if (items.size() != 2) return false;
  const std::int32_t w = LeadingInt(items[0].View()), h = LeadingInt(items[1].View());
  if (!PictureSizeAllowed(w, h)) return false;
  width = w;
  height = h;
  return true;
}

// Decodes the first region to learn its size. As in ParseScreenSizeText, the outputs are untouched
// on failure.
bool KeyFrameSize(const Bytes& keyFrame, PictureDecoder& decoder, std::int32_t& width, std::int32_t& height) {
  const ParsedRecord parsed = ParseFrameRecord(keyFrame.data(), keyFrame.size());
  if (parsed.regions.empty() || !parsed.regions[0].payload) return false;
  const RecordRegion& r = parsed.regions[0];
  const Bytes payload = CompletePayload(r.payload, r.payloadSize);
  Picture picture;
  if (!decoder.Decode(payload.data(), payload.size(), picture) || !PictureSizeAllowed(picture.width, picture.height))
    return false;
  width = picture.width;
  height = picture.height;
  return true;
}

// With a key frame, zero frames are acceptable: the result is a recording that shows just its
// opening picture. Without one, the first frame has to supply that picture, so at least one is
// needed.
std::string RepairRefusal(const Salvage& s, bool haveKeyFrame) {
  switch (s.kind) {
    case Salvage::Kind::Valid: return "already a valid recording: nothing to repair";
    case Salvage::Kind::Program: return "a program with no recording in it: nothing to repair";
    case Salvage::Kind::NotARecording: return "not a recording or the frame stream of one";
    case Salvage::Kind::Damaged: return "a recording whose data is damaged from its start: nothing to salvage";
    case Salvage::Kind::Empty:
      return haveKeyFrame ? "" : "the file is empty: no frames to repair";
    case Salvage::Kind::RawStream:
      return haveKeyFrame || s.frames > 0 ? "" : "no whole frame in it: not a recording or the frame stream of one";
    case Salvage::Kind::CutRecording:
      return haveKeyFrame || s.frames > 0 ? "" : "cut before its first whole frame: nothing to salvage";
  }
  return {};
}

// A companion replaces the salvaged interval, title and size text as a group instead of filling
// gaps in them.
TrailerValues RecordedValues(const Salvage& s, const std::optional<RunCompanion>& companion,
                             const std::optional<Bytes>& keyFrame, PictureDecoder& decoder) {
  TrailerValues r;
  std::optional<Text> sizeText = s.screenSizeText;
  r.intervalMs = s.intervalMs;
  r.title = s.title;
  if (companion) {
    // Outside input: checked as the recorder checks it before it finishes a run.
    const CheckedCompanion checked = CheckRunCompanion(*companion);
    r.intervalMs = checked.intervalMs;
    r.title = checked.playerTitle;
    sizeText = checked.screenSizeText;
  }
  std::int32_t w = 0, h = 0;
  // The key frame is decoded only if the text gives no acceptable size; if both fail, size stays
  // unset.
  if ((sizeText && ParseScreenSizeText(*sizeText, w, h)) || (keyFrame && KeyFrameSize(*keyFrame, decoder, w, h)))
    r.size = ScreenSize{w, h};
  return r;
}

// A file without a container separator is taken whole, which is how a plain player program passes.
// The image is already filled when a check refuses it, so use it only after an empty result.
std::string PlayerImageFrom(const Bytes& file, Bytes& image) {
  image.assign(file.begin(), Find(file, ContainerSeparator()));
  if (image.size() < 2 || image[0] != 'M' || image[1] != 'Z') return "not a Windows program or recording";
  if (Find(image, FieldSeparator()) != image.end()) return "the player image contains a field separator";
  return {};
}

// The stream goes to a sibling file first: `out` may be the damaged file
// itself. Built there, checked, then put in place.
static std::string WriteRebuilt(ByteSpan deltas, const Bytes& playerImage, const RecordingTrailer& trailer,
                                const std::filesystem::path& out) {
  std::filesystem::path work = out;
  work += ".repairing";
  std::string reason;
  std::error_code ec;
  if (!WriteFileReporting(work, deltas.data, deltas.size, reason)) {
    // A failed write may leave a partial file behind; after a successful one FinishRecordingBeside
    // takes over the removal.
    std::filesystem::remove(work, ec);
    return Because("cannot write " + U8(work), reason);
  }
  return FinishRecordingBeside(work, playerImage, trailer, out);
}

std::string RepairRecording(const Salvage& salvage, const RepairOptions& options, PictureDecoder& decoder,
                            const std::filesystem::path& out, RepairReport& report) {
  report = {};
  // Filled before anything can fail, so a caller can report these counts even after an error.
  report.framesFound = salvage.frames;
  report.bytesDropped = salvage.bytesDropped;
  ByteSpan deltas = salvage.stream;
  RecordingTrailer trailer;
  if (options.keyFrame) {
    trailer.keyFrame = *options.keyFrame;
  } else {
    // Besides the missing picture, this guards the steps below: the search needs a separator to
    // find, and salvage.frames - 1 would wrap at zero.
    if (salvage.frames == 0) return "no whole frame to take the opening picture from";
    const std::uint8_t* end = deltas.data + deltas.size;
    const std::uint8_t* cut = Find(deltas.data, end, FrameSeparator());
    trailer.keyFrame = KeyFrameOverBlack({deltas.data, static_cast<std::size_t>(cut - deltas.data)}, options, decoder);
    if (trailer.keyFrame.empty()) return "could not encode the key frame";
    cut += FrameSeparator().size();
    // The first frame has become the key frame, so the deltas start after its separator; keeping
    // it would apply it twice.
    deltas = {cut, static_cast<std::size_t>(end - cut)};
  }
  // Three salvaged frames without a key frame give two delta frames, which at 100 ms make an
  // elapsed time of 200 ms.
  report.deltaFrames = options.keyFrame ? salvage.frames : salvage.frames - 1;
  trailer.intervalMs = options.intervalMs;
  trailer.playerTitle = options.title;
  trailer.screenSizeText =
      std::to_string(options.width) + std::string(FrameSeparator()) + std::to_string(options.height);
  // Multiplied in 64 bits and then capped: 30,000,000 frames at 100 ms would be 3,000,000,000,
  // which does not fit the 32-bit field and becomes 2,147,483,647. A negative interval counts as
  // 0.
  const std::int64_t elapsed = static_cast<std::int64_t>(report.deltaFrames) * std::max(options.intervalMs, 0);
  trailer.elapsedMs = options.elapsedMs ? *options.elapsedMs
                                        : static_cast<std::int32_t>(std::min<std::int64_t>(elapsed, INT32_MAX));

  return WriteRebuilt(deltas, options.playerImage, trailer, out);
}

}  // namespace korv::tool
