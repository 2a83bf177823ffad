/*
 * Offers one view of a recording, whether it is streamed from its file or already loaded whole.
 * Open tries the stream first and falls back to a full load; ForEachFrame then follows the way
 * that was taken. The title and key frame are held as pointers, so what they point into must
 * outlive this object unless it owns it.
 */
#include "tools/korvtool/RecordingFrames.h"

#include "format/FrameCursor.h"
#include "tools/korvtool/CommandSupport.h"

namespace korv::tool {

namespace {
// Targets for the two pointers before anything is opened, so that they are not null.
const Text kNoTitle;
const Bytes kNoKeyFrame;
}  // namespace

RecordingFrames::RecordingFrames() : title_(&kNoTitle), keyFrame_(&kNoKeyFrame) {}

// Borrows `loaded`, which the caller must keep alive.
RecordingFrames::RecordingFrames(const LoadedRecording& loaded) { TakeFields(loaded); }

RecordingFrames::~RecordingFrames() = default;

// The whole-file load and the stream's description name their fields alike.
template <class Fields>
void RecordingFrames::TakeFieldsOf(const Fields& f, std::size_t frameCount) {
  intervalMs_ = f.intervalMs;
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

bool RecordingFrames::Open(const std::string& file, ToolIo& io) {
  if (source_.Open(PathFromUtf8(file)) && stream_.Open(source_) == LoadError::None) {
    const PayloadPassResult r = stream_.Index(index_);
    if (r.error == LoadError::None) {
      TakeFieldsOf(stream_.info(), index_.frameCount);
      streamed_ = true;
      return true;
    }
    // Fail returns a failing exit status, so its negation is false.
    if (r.outOfMemory) return !Fail(io, file + ": out of memory");
  } else if (stream_.outOfMemory()) {
    return !Fail(io, file + ": out of memory");
  }
  // Refused by the stream: the whole-file load tells why, in the words it
  // always has, or takes a recording beyond the stream's limits.
  own_ = std::make_unique<LoadedRecording>();
  if (!LoadForCommand(file, io, *own_)) return false;
  TakeFields(*own_);
  return true;
}

bool RecordingFrames::ForEachFrame(const FrameVisitor& visit) const {
  if (!streamed_) {
    // Nothing opened counts as a recording without frames.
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
        // False covers both a visitor that stopped and a read error below; the caller must tell
        // them apart.
        if (!visit(frame.data, frame.size)) return false;
        break;
      case FrameCursor::Step::End: return true;
      case FrameCursor::Step::Error: return false;
    }
  }
}

}  // namespace korv::tool
