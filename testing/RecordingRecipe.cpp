/*
 * Writes the frames to the target path as a bare stream, then has BuildRecordingFile turn it into
 * a recording with the player image and a trailer.
 */
#include "testing/RecordingRecipe.h"

#include <fstream>

#include "format/RecordingFile.h"
#include "format/Separators.h"

namespace korv::test {
namespace {

bool WriteFrameStream(const std::filesystem::path& path, const std::vector<Bytes>& frames) {
  // Truncates, so earlier contents of the path are lost. The stream closes on return, before
  // BuildRecordingFile works on the same path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Bytes& f : frames) {
    out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    out << FrameSeparator();
  }
  return static_cast<bool>(out);
}

}  // namespace

bool WriteRecording(const std::filesystem::path& path, const RecordingRecipe& recipe) {
  if (!WriteFrameStream(path, recipe.frames)) return false;
  RecordingTrailer t;
  t.intervalMs = recipe.intervalMs;
  t.playerTitle = recipe.titleGbk;
  t.screenSizeText = std::to_string(recipe.width) + std::string(FrameSeparator()) + std::to_string(recipe.height);
  t.elapsedMs = recipe.durationMs;
  t.keyFrame = recipe.keyFrame;
  BuildFileHooks hooks;
  hooks.flushSpacing = recipe.flushSpacing;
  // UINT64_MAX switches flush points off altogether; other values are passed on as the spacing.
  hooks.flushPoints = recipe.flushSpacing != UINT64_MAX;
  return BuildRecordingFile(path, recipe.playerImage, t, &hooks);
}

}  // namespace korv::test
