#include "player/PlayThread_win.h"

#include "framework/PumpWait_win.h"
#include "player/PlaybackMath.h"
#include "player/PlayerIds.h"

namespace korv {

using player::kMsgFrameShown;
using player::kMsgPlayEnded;

// The frames of one thread's run.
class PlayThread::Frames : public PlayTarget {
 public:
  explicit Frames(PlayThread& thread)
      : thread_(thread), parts_(thread.parts_), main_(parts_.main.hwnd()), generation_(parts_.protocol.generation()) {}
  bool ShowFrame(std::int32_t frame) override {
    if (frame == prepared_) {
      parts_.view.ShowPrepared();
    } else {
      ByteSpan record;
      if (frame == missing_ || !Read(frame, record)) return false;
      parts_.view.ShowFrame(record.data, record.size);
    }
    prepared_ = missing_ = 0;
    ++thread_.framesShown_;
    PostMessageW(main_, kMsgFrameShown, static_cast<WPARAM>(frame), generation_);
    return true;
  }
  void PrepareFrame(std::int32_t frame) override {
    ByteSpan record;
    if (!Read(frame, record)) {
      missing_ = frame;
      return;
    }
    if (parts_.view.PrepareFrame(record.data, record.size)) prepared_ = frame;
  }
  std::int32_t FrameWaitMs() override { return FrameWait(parts_.frameInterval, parts_.speedDelta); }
  void Ended(WPARAM failed) const { PostMessageW(main_, kMsgPlayEnded, failed, generation_); }

 private:
  // The record read ahead stays valid until the next read.
  bool Read(std::int32_t frame, ByteSpan& record) {
    if (frame == read_) {
      record = readRecord_;
      return true;
    }
    if (!parts_.source.NextFrame(static_cast<std::size_t>(frame - 1), record)) return false;
    read_ = frame;
    readRecord_ = record;
    return true;
  }

  PlayThread& thread_;
  const PlayThreadParts& parts_;
  std::int32_t prepared_ = 0;  // the frame the view holds ready, or 0
  std::int32_t missing_ = 0;   // a frame the source does not have
  std::int32_t read_ = 0;      // the frame of readRecord_, or 0
  ByteSpan readRecord_;
  HWND main_;
  std::uint32_t generation_;
};

PlayThread::~PlayThread() {
  if (thread_) {
    parts_.protocol.AbortThread();
    WaitForSingleObject(thread_.get(), INFINITE);
  }
}

DWORD WINAPI PlayThread::Proc(void* arg) {
  try {
    PlayThread& thread = *static_cast<PlayThread*>(arg);
    Frames frames(thread);
    switch (thread.parts_.protocol.Run(frames)) {
      case PlayEnd::Ended: frames.Ended(0); break;
      case PlayEnd::Failed: frames.Ended(1); break;
      case PlayEnd::Paused:
      case PlayEnd::Aborted: break;
    }
  } catch (...) {
  }
  return 0;
}

bool PlayThread::Start() {
  thread_.reset(CreateThread(nullptr, 0, Proc, this, 0, nullptr));
  return static_cast<bool>(thread_);
}

void PlayThread::Join() {
  if (!thread_) return;
  WaitPumpingMessages(thread_.get());
  thread_.reset();
}

bool PlayThread::Alive() const { return thread_ && WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT; }

}  // namespace korv
