#include "testing/RecordingSpec.h"

#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "testing/FileBytes.h"

namespace korv::test {

Bytes FrameStream(const std::vector<Bytes>& frames) {
  Bytes stream;
  const std::string_view sep = FrameSeparator();
  for (const Bytes& f : frames) {
    stream.insert(stream.end(), f.begin(), f.end());
    stream.insert(stream.end(), sep.begin(), sep.end());
  }
  return stream;
}

bool WriteRecording(const std::filesystem::path& path, const RecordingSpec& spec) {
  if (!WriteFileBytes(path, FrameStream(spec.frames))) return false;
  RecordingTrailer t;
  t.intervalMs = spec.intervalMs;
  t.playerTitle = spec.titleGbk;
  t.screenSizeText = std::to_string(spec.width) + std::string(FrameSeparator()) + std::to_string(spec.height);
  t.elapsedMs = spec.durationMs;
  t.keyFrame = spec.keyFrame;
  return BuildRecordingFile(path, spec.playerImage, t);
}

}  // namespace korv::test
