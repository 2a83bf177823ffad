#pragma once
// The recording the player plays: the stream over the bytes of its own file,
// read in place, the index (made by the open, or by a pass on a thread of its
// own while playback goes on) and the cursor of the play thread. Memory stays
// bounded whatever the length of the recording.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "format/ByteSource.h"
#include "format/FrameCursor.h"
#include "format/RecordingIndex.h"
#include "format/RecordingStream.h"
#include "player/FramePicture.h"
#include "player/SeekComposer.h"

namespace korv {

class PlaybackSource {
 public:
  PlaybackSource();
  // Stops an index pass still running and waits for it.
  ~PlaybackSource();
  PlaybackSource(const PlaybackSource&) = delete;
  PlaybackSource& operator=(const PlaybackSource&) = delete;

  // RecordingStream::Open over the file's bytes, which must outlive this:
  // quick at the writer's flush point, otherwise one pass over the payload
  // that `progress` follows.
  LoadError Open(const ByteSource& file, const ProgressFn& progress = {}, const StreamLimits& limits = {});
  std::size_t pieces() const { return stream_.pieces(); }
  const RecordingInfo& info() const { return stream_.info(); }

  // The rest of the validity rule and the index, when the open left them for
  // later, on a thread of its own that calls `done` when it ends (not after a
  // cancel); here when no thread can start. False when nothing is left to do.
  bool StartIndex(std::function<void()> done);
  // The index once it is there without failure; null before.
  const RecordingIndex* index() const;
  // The pass's answer, once `done` has been called.
  PayloadPassResult indexResult() const { return indexResult_; }

  // Play thread: frame `frame` (0-based, the cursor's next one unless a seek
  // moved it) into `out`, valid until the next call. False at the end or on
  // a damaged payload.
  bool NextFrame(std::size_t frame, ByteSpan& out);
  // No play thread running: the next frame is the first.
  void Restart();
  // No play thread running: the picture after `frames` delta frames, and
  // the play cursor at the frame after them. False without an index, on a
  // damaged payload or when the picture cannot be held.
  bool SeekTo(std::size_t frames, FramePicture& out);
  const SeekComposer* composer() const { return composer_.get(); }

  std::size_t MemoryBytes() const;

 private:
  void PositionCursor();

  RecordingStream stream_;
  FrameCursor cursor_;
  std::unique_ptr<SeekComposer> composer_;

  RecordingIndex index_;
  PayloadPassResult indexResult_;
  std::atomic<bool> indexed_{false};  // index_ is complete and good
  std::atomic<bool> cancel_{false};
  std::thread indexThread_;
};

}  // namespace korv
