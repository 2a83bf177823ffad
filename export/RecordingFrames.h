#pragma once
// A recording as info, frames and video go through it: fields 2 to 6 at
// hand, the delta frames one at a time. Streamed from the file in place
// (FileByteSource, RecordingStream) so that memory stays bounded whatever
// the payload's length; a recording the stream's limits refuse but the
// validity rule accepts is loaded whole instead, as before.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/Bytes.h"
#include "format/FileByteSource.h"
#include "format/RecordingFile.h"
#include "format/RecordingIndex.h"
#include "format/RecordingStream.h"

namespace korv {

// Called with each delta frame record in order; false stops the walk.
using FrameVisitor = std::function<bool(const std::uint8_t*, std::size_t)>;

class RecordingFrames {
 public:
  // A recording already in memory.
  explicit RecordingFrames(const LoadedRecording& loaded);
  RecordingFrames();
  ~RecordingFrames();
  RecordingFrames(const RecordingFrames&) = delete;
  RecordingFrames& operator=(const RecordingFrames&) = delete;

  enum class Opened { Streamed, OutOfMemory, Refused };
  // Opens the file and checks it whole, streamed. Refused: the stream's
  // limits or the file's layout refuse it; the whole-file load tells which.
  Opened Open(const std::filesystem::path& file);
  // A recording loaded whole, in place of one the stream refused.
  void Adopt(std::unique_ptr<LoadedRecording> loaded);

  std::int32_t intervalMs() const { return intervalMs_; }
  const Text& title() const { return *title_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t durationMs() const { return durationMs_; }
  const Bytes& keyFrame() const { return *keyFrame_; }
  std::size_t frameCount() const { return frameCount_; }
  // Every delta frame; false when one could not be read (`visit` said
  // nothing about it) or `visit` stopped the walk.
  bool ForEachFrame(const FrameVisitor& visit) const;

 private:
  void TakeFields(const LoadedRecording& loaded);
  template <class Fields>
  void TakeFieldsOf(const Fields& f, std::size_t frameCount);

  const LoadedRecording* loaded_ = nullptr;
  std::unique_ptr<LoadedRecording> own_;  // a recording loaded whole
  FileByteSource source_;
  RecordingStream stream_;
  RecordingIndex index_;
  bool streamed_ = false;
  std::int32_t intervalMs_ = 0, width_ = 0, height_ = 0, durationMs_ = 0;
  const Text* title_ = nullptr;
  const Bytes* keyFrame_ = nullptr;
  std::size_t frameCount_ = 0;
};

}  // namespace korv
