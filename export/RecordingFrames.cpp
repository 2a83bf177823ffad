/*
 * Presents a recording the same way from either of two sources: the open stream, or a recording in
 * memory that is borrowed or owned. Open and Adopt fill the same fields, and streamed_ decides
 * where ForEachFrame gets its frames. Adopt may follow a refused Open.
 */
#include "export/RecordingFrames.h"

#include "format/FrameCursor.h"

namespace korv {

namespace {
// Give title() and keyFrame() something to refer to before a recording is taken.
const Text kNoTitle;
const Bytes kNoKeyFrame;
}  // namespace

RecordingFrames::RecordingFrames() : title_(&kNoTitle), keyFrame_(&kNoKeyFrame) {}

RecordingFrames::RecordingFrames(const LoadedRecording& loaded) { TakeFields(loaded); }

RecordingFrames::~RecordingFrames() = default;

// The whole-file load and the stream's description name their fields alike.
template <class Fields>
void RecordingFrames::TakeFieldsOf(const Fields& f, std::size_t frameCount) {
  intervalMs_ = f.intervalMs;
  // Only addresses are kept for the title and key frame, so `f` must outlive their use.
  title_ = &f.title;
  width_ = f.width;
  height_ = f.height;
  durationMs_ = f.durationMs;
  keyFrame_ = &f.keyFrame;
  frameCount_ = frameCount;
}

void RecordingFrames::TakeFields(const LoadedRecording& loaded) {
  loaded_ = &loaded;
  TakeFieldsOf(loaded, loaded.frames.size());
}

RecordingFrames::Opened RecordingFrames::Open(const std::filesystem::path& file) {
  if (source_.Open(file) && stream_.Open(source_) == LoadError::None) {
    // Fields are taken only after this pass succeeds, so a refused file leaves them as they were.
    const PayloadPassResult r = stream_.Index(index_);
    if (r.error == LoadError::None) {
      TakeFieldsOf(stream_.info(), index_.frameCount);
      streamed_ = true;
      return Opened::Streamed;
    }
    if (r.outOfMemory) return Opened::OutOfMemory;
  } else if (stream_.outOfMemory()) {
    return Opened::OutOfMemory;
  }
  return Opened::Refused;
}

void RecordingFrames::Adopt(std::unique_ptr<LoadedRecording> loaded) {
  // Must not be null; own_ keeps it alive for the pointers TakeFields sets.
  own_ = std::move(loaded);
  streamed_ = false;
  TakeFields(*own_);
}

bool RecordingFrames::ForEachFrame(const FrameVisitor& visit) const {
  if (!streamed_) {
    if (!loaded_) return true;
    for (const Bytes& frame : loaded_->frames) {
      if (!visit(frame.data(), frame.size())) return false;
    }
    return true;
  }
  FrameCursor cursor(stream_);
  cursor.SetIndex(&index_);
  for (;;) {
    ByteSpan frame;
    switch (cursor.Next(frame)) {
      case FrameCursor::Step::Frame:
        if (!visit(frame.data, frame.size)) return false;
        break;
      case FrameCursor::Step::End: return true;
      // Frames before the failing one have already been visited.
      case FrameCursor::Step::Error: return false;
    }
  }
}

}  // namespace korv
