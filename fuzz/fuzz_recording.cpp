// Recording files and payloads. The first byte picks what the rest is:
//   0: a whole recording file;
//   1: a payload, wrapped here into a valid file so that the field and frame
//      splitting is reached without the fuzzer having to forge zlib streams;
//   2: a CompressedBlock.
// The streaming readers are checked against Decompress followed by Split.
#include <cstdint>
#include <cstdlib>

#include "format/CompressedBlock.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "format/Split.h"

namespace {

using korv::Bytes;

void CheckFile(const Bytes& file) {
  const korv::RecordingCheck check = korv::CheckRecordingBytes(file.data(), file.size());
  const korv::LoadResult load = korv::LoadRecording(file.data(), file.size());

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
      file.insert(file.end(), block.begin(), block.end());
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
