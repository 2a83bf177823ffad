// Recording files and payloads. The first byte picks what the rest is:
//   0: a whole recording file;
//   1: a payload, wrapped here into a valid file so that the field and frame
//      splitting is reached without the fuzzer having to forge zlib streams;
//   2: a CompressedBlock.
// The streaming readers (RecordingStream and FrameCursor included) are
// checked against Decompress followed by Split.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "format/CompressedBlock.h"
#include "format/FrameCursor.h"
#include "format/RecordingFile.h"
#include "format/RecordingStream.h"
#include "format/Separators.h"
#include "format/Split.h"

namespace {

using korv::Bytes;

// The stream's answer at open (or, after an open at the flush point, from
// Index) and its frames are LoadRecording's.
void CheckStream(const Bytes& file, const korv::LoadResult& load) {
  korv::RecordingStream stream;
  const korv::LoadError opened = stream.Open(file.data(), file.size());
  if ((stream.checkedWhole() || opened != korv::LoadError::None) &&
      (opened != load.error || stream.pieces() != load.pieces))
    std::abort();
  korv::RecordingIndex index;
  const korv::PayloadPassResult whole = stream.Index(index);
  if (whole.error != load.error || whole.pieces != load.pieces) std::abort();
  if (load.error != korv::LoadError::None) return;
  const korv::RecordingInfo& info = stream.info();
  if (info.keyFrame != load.recording.keyFrame || info.title != load.recording.title ||
      info.intervalMs != load.recording.intervalMs || info.width != load.recording.width ||
      info.height != load.recording.height || info.durationMs != load.recording.durationMs)
    std::abort();
  if (index.frameCount != load.recording.frames.size()) std::abort();
  korv::FrameCursor cursor(stream);
  korv::ByteSpan frame;
  std::size_t n = 0;
  korv::FrameCursor::Step step;
  while ((step = cursor.Next(frame)) == korv::FrameCursor::Step::Frame) {
    if (n >= load.recording.frames.size() || frame.ToBytes() != load.recording.frames[n]) std::abort();
    ++n;
  }
  if (step != korv::FrameCursor::Step::End || n != load.recording.frames.size()) std::abort();
  cursor.SetIndex(&index);
  if (n > 0) {
    if (cursor.Seek(n / 2) != korv::FrameCursor::Step::Frame) std::abort();
    if (cursor.Next(frame) != korv::FrameCursor::Step::Frame || frame.ToBytes() != load.recording.frames[n / 2])
      std::abort();
  }
}

// The block with a full flush every 64 bytes of field 1 and one after its
// FieldSeparator, as BuildRecordingFile lays them.
Bytes FlushedBlock(const Bytes& payload) {
  Bytes out;
  korv::BlockCompressor c(static_cast<std::uint32_t>(payload.size()), [&](const std::uint8_t* p, std::size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  const std::size_t end = korv::FindSeparator(payload.data(), payload.size(), 0, korv::FieldSeparator());
  const std::size_t fieldTwo = end == payload.size() ? end : end + korv::FieldSeparator().size();
  std::size_t at = 0;
  while (at < fieldTwo) {
    const std::size_t n = std::min<std::size_t>(64, fieldTwo - at);
    c.Feed(payload.data() + at, n);
    at += n;
    c.FullFlush();
  }
  c.Feed(payload.data() + at, payload.size() - at);
  if (!c.Finish()) return {};
  return out;
}

void CheckFile(const Bytes& file) {
  const korv::RecordingCheck check = korv::CheckRecordingBytes(file.data(), file.size());
  const korv::LoadResult load = korv::LoadRecording(file.data(), file.size());
  CheckStream(file, load);

  // The reference: the same rule with whole copies.
  const std::vector<Bytes> container = korv::Split(file, korv::ContainerSeparator());
  if (check.containerPieces != container.size()) std::abort();
  if (container.size() != 2) {
    if (load.error != korv::LoadError::ContainerPieces || load.pieces != container.size()) std::abort();
    return;
  }
  const Bytes payload = korv::Decompress(container[1]);
  const std::vector<Bytes> fields = korv::Split(payload, korv::FieldSeparator());
  if (check.payloadPieces != fields.size()) std::abort();
  if (fields.size() != 6) {
    if (load.error != korv::LoadError::PayloadPieces || load.pieces != fields.size()) std::abort();
    return;
  }
  if (load.error != korv::LoadError::None) std::abort();
  if (load.recording.frames != korv::Split(fields[0], korv::FrameSeparator())) std::abort();
  if (load.recording.keyFrame != korv::Decompress(fields[5])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Bytes rest(data + 1, data + size);
  switch (data[0] % 3) {
    case 0:
      CheckFile(rest);
      break;
    case 1: {
      Bytes file = korv::ToBytes("MZ player");
      const auto sep = korv::ContainerSeparator();
      file.insert(file.end(), sep.begin(), sep.end());
      const Bytes block = korv::Compress(rest);
      if (korv::Decompress(block) != rest && !rest.empty()) std::abort();
      const std::size_t head = file.size();
      file.insert(file.end(), block.begin(), block.end());
      CheckFile(file);
      const Bytes flushed = FlushedBlock(rest);
      if (korv::Decompress(flushed) != rest && !rest.empty()) std::abort();
      file.resize(head);
      file.insert(file.end(), flushed.begin(), flushed.end());
      CheckFile(file);
      break;
    }
    default: {
      const Bytes whole = korv::Decompress(rest);
      Bytes streamed;
      const bool ok = korv::DecompressStream(rest.data(), rest.size(), [&](const std::uint8_t* p, std::size_t n) {
        streamed.insert(streamed.end(), p, p + n);
        return true;
      });
      if (ok != !whole.empty() && !(ok && streamed.empty())) std::abort();
      if (ok && streamed != whole) std::abort();
      if (whole.size() > 2 * static_cast<std::size_t>(korv::LoadU32(rest.data(), rest.size(), 4))) std::abort();
      break;
    }
  }
  return 0;
}
