#include "player/PlayProtocol.h"

#include <chrono>

namespace korv {

void PlayProtocol::Begin(std::int32_t frameCount) {
  count_ = frameCount;
  current_ = 0;
  host_.ShowKeyFrame();
  StartThread();
}

void PlayProtocol::TogglePlay() {
  if (exiting_ || joining_) return;
  if (!stop_) {
    Pause();
    host_.ShowPlaying(false);
    return;
  }
  Join();
  if (exiting_) return Finish();
  stop_ = false;
  host_.ShowPlaying(true);
  if (current_ == 0) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      shown_ = 0;
    }
    host_.ShowKeyFrame();
  }
  StartThread();
}

void PlayProtocol::Replay() {
  if (exiting_ || joining_) return;
  abort_ = true;
  Wake();
  Join();
  if (exiting_) return Finish();
  stop_ = false;
  host_.ShowPlaying(true);
  current_ = 0;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    shown_ = 0;
  }
  host_.ShowKeyFrame();
  StartThread();
}

void PlayProtocol::Exit() {
  if (exiting_) return;
  stop_ = true;
  exiting_ = true;
  abort_ = true;
  Wake();
  if (joining_) return;
  Join();
  Finish();
}

void PlayProtocol::AbortThread() {
  abort_ = true;
  stop_ = true;
  Wake();
}

PlayEnd PlayProtocol::Run(PlayTarget& target) {
  try {
    for (;;) {
      if (abort_) return PlayEnd::Aborted;
      const std::int32_t next = current_ + 1;
      // Checked before the list is read: a recording without delta frames (or
      // a position past the end) ends at once with the key frame on screen.
      if (next > count_) return End();
      current_ = next;
      target.ShowFrame(next);
      {
        std::lock_guard<std::mutex> hold(mutex_);
        shown_ = next;
        if (abort_) return PlayEnd::Aborted;
        // The end comes first, so a pause on the last frame still leaves the
        // player ready to start again from the key frame.
        if (next >= count_) return End();
        if (stop_) return PlayEnd::Paused;
      }
      WaitForWake(target.FrameWaitMs());
    }
  } catch (...) {
    stop_ = true;
    return PlayEnd::Failed;
  }
}

bool PlayProtocol::waiting() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return waiting_;
}

void PlayProtocol::Pause() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
    framesAtPause_ = shown_;
  }
  Wake();
}

void PlayProtocol::Join() {
  if (joining_) return;
  joining_ = true;
  host_.JoinThread();
  joining_ = false;
}

void PlayProtocol::StartThread() {
  {
    // A wake meant for the previous thread must not cut this one's first wait short.
    std::lock_guard<std::mutex> hold(mutex_);
    woken_ = false;
  }
  abort_ = false;
  ++generation_;
  if (!host_.StartThread()) {
    stop_ = true;
    host_.ShowPlaying(false);
  }
}

void PlayProtocol::Finish() {
  if (finished_) return;
  finished_ = true;
  host_.FinishExit();
}

PlayEnd PlayProtocol::End() {
  stop_ = true;
  current_ = 0;
  return PlayEnd::Ended;
}

void PlayProtocol::Wake() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    woken_ = true;
  }
  wakeSignal_.notify_one();
}

void PlayProtocol::WaitForWake(std::int32_t ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  waiting_ = true;
  wakeSignal_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return woken_; });
  waiting_ = false;
  woken_ = false;
}

}  // namespace korv
