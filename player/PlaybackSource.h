#pragma once
// The recording the player plays: the stream over the bytes of its own file,
// read in place, the index (made by the open, or by a pass on a thread of its
// own while playback goes on), the pictures of its checkpoints for seeks (a
// pass after the index) and the cursor of the play thread. Memory stays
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
#include "player/PictureIndex.h"
#include "player/PictureSnapshots.h"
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

  // The passes over the rest of the recording, on a thread of its own (here
  // when none can start): the rest of the validity rule and the index when
  // the open left them for later, calling `counted` at their end (not after
  // a cancel), then the pictures of the checkpoints and, on a thread of its
  // own beside them, the whole pictures kept for seeks.
  void StartPasses(std::function<void()> counted);
  // The index once it is there without failure; null before.
  const RecordingIndex* index() const;
  // The index pass's answer, once `counted` has been called.
  PayloadPassResult indexResult() const { return indexResult_; }
  bool picturesKnown() const { return picturesKnown_.load(std::memory_order_acquire); }
  bool snapshotsKnown() const { return snapshotsKnown_.load(std::memory_order_acquire); }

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
  std::atomic<bool> indexed_{false};  // index_ (or the stream's) is complete and good
  PictureIndex pictures_;
  std::atomic<bool> picturesKnown_{false};
  PictureSnapshots snapshots_;
  std::atomic<bool> snapshotsKnown_{false};
  std::atomic<bool> cancel_{false};
  std::thread passes_;
  std::thread snapshotPass_;
};

}  // namespace korv
