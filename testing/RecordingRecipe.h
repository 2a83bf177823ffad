#pragma once
// Recording files made from known frames, through the recorder's own
// BuildRecordingFile.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Bytes.h"

namespace korv::test {

struct RecordingRecipe {
  int width = 0, height = 0;
  int intervalMs = 100;
  std::string titleGbk;
  int durationMs = 0;
  Bytes keyFrame;
  std::vector<Bytes> frames;
  Bytes playerImage;  // what the file starts with
  // Bytes of frame stream between the writer's flush points: 0 as the
  // recorder writes them, UINT64_MAX for none (as in older files).
  std::uint64_t flushSpacing = 0;
};

// Appends the frames to `path`, each followed by FrameSeparator as the
// recorder writes them, and turns that stream into the recording there.
bool WriteRecording(const std::filesystem::path& path, const RecordingRecipe& recipe);

}  // namespace korv::test
