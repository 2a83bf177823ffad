/*
 * Makes a recording in two steps at one path: the frames are written there as a separated stream,
 * then BuildRecordingFile turns that file into the recording, using the recipe's player image and
 * trailer values. A failed first step returns false before the build starts.
 */
#include "testing/RecordingRecipe.h"

#include "base/FileIo.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"

namespace korv::test {
namespace {

bool WriteFrameStream(const std::filesystem::path& path, const std::vector<Bytes>& frames) {
  Bytes stream;
  for (const Bytes& f : frames) {
    stream.insert(stream.end(), f.begin(), f.end());
    stream.insert(stream.end(), FrameSeparator().begin(), FrameSeparator().end());
  }
  return WriteWholeFile(path, stream, WriteSync::Cache);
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
  // Only UINT64_MAX turns flush points off; 0 leaves them on and is passed through as the spacing.
  hooks.flushPoints = recipe.flushSpacing != UINT64_MAX;
  // Recipes also make the files that players and tools must refuse.
  hooks.holdToRule = false;
  return BuildRecordingFile(path, recipe.playerImage, t, &hooks);
}

}  // namespace korv::test
