#pragma once
// Hands out the delta frames of a RecordingStream one at a time, inflating
// field 1 as it goes: the inflater's state and a read-ahead of a few hundred
// KiB, plus room for the longest frame record met. Replays from the start
// at no cost and seeks through the checkpoints of an index.
#include <cstdint>

#include "base/Bytes.h"
#include "format/RecordingIndex.h"
#include "format/RecordingStream.h"
#include "format/ResumableInflater.h"
#include "format/Split.h"

namespace korv {

class FrameCursor {
 public:
  enum class Step { Frame, End, Error };

  // The stream must outlive the cursor. Seeks use the stream's own index,
  // if it has one, until SetIndex gives another.
  explicit FrameCursor(const RecordingStream& stream);

  // An index built by stream.Index(); it must outlive its use here. Null:
  // no checkpoints (seeking inflates from the start or from where it is).
  void SetIndex(const RecordingIndex* index) { index_ = index; }

  // The next frame record; `frame` points into the cursor and stays valid
  // until the next call. End after the last frame. Error when the payload
  // turns out damaged or a record exceeds limits().maxFrameBytes; it stays
  // until Restart or Seek.
  Step Next(ByteSpan& frame);
  // Back to the first frame.
  void Restart();
  // Makes frame n (0-based) the one Next gives next. End when the recording
  // is known to have n frames or fewer (without an index, a recording of
  // exactly n frames may only show at the next Next).
  Step Seek(std::size_t n);

  std::size_t Position() const { return next_; }  // frames handed out since the first
  std::size_t MemoryBytes() const;

 private:
  enum class State { Idle, Running, Ended, Failed };
  void Begin(const RecordingCheckpoint* from);
  void Fill();
  Step Fail();

  const RecordingStream& stream_;
  const RecordingIndex* index_;
  ResumableInflater inf_;
  State state_ = State::Idle;
  bool inflaterDone_ = false;  // no more output: stream end, cap, or damage
  Bytes buf_;
  std::size_t begin_ = 0;   // start of the current frame in buf_
  std::size_t scan_ = 0;    // first position not yet checked for a separator
  std::size_t end_ = 0;     // end of the inflated bytes in buf_
  std::uint64_t out_ = 0;   // payload offset of buf_[end_]
  std::uint64_t skip_ = 0;  // bytes still to drop before the first frame
  std::size_t next_ = 0;
};

}  // namespace korv
