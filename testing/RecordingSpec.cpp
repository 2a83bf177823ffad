/*
 * Writes a spec's frames to the target path, a separator after each, and hands that path to
 * BuildRecordingFile with the trailer values.
 */
#include "testing/RecordingSpec.h"

#include <fstream>

#include "format/RecordingFile.h"
#include "format/Separators.h"

namespace korv::test {
namespace {

bool WriteFrameStream(const std::filesystem::path& path, const std::vector<Bytes>& frames) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Bytes& f : frames) {
    out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    out << FrameSeparator();
  }
  // Stream errors stick, so this one check also covers a failed open and the writes before it.
  return static_cast<bool>(out);
}

}  // namespace

bool WriteRecording(const std::filesystem::path& path, const RecordingSpec& spec) {
  if (!WriteFrameStream(path, spec.frames)) return false;
  RecordingTrailer t;
  t.intervalMs = spec.intervalMs;
  t.playerTitle = spec.titleGbk;
  // Width and height are joined by the separator that also follows each frame.
  t.screenSizeText = std::to_string(spec.width) + std::string(FrameSeparator()) + std::to_string(spec.height);
  t.elapsedMs = spec.durationMs;
  t.keyFrame = spec.keyFrame;
  BuildFileHooks hooks;
  hooks.flushSpacing = spec.flushSpacing;
  return BuildRecordingFile(path, spec.playerImage, t, &hooks);
}

}  // namespace korv::test
