#include "player/PlayProtocol.h"

#include <algorithm>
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

void PlayProtocol::SeekTo(std::int32_t frame) {
  if (exiting_ || joining_) return;
  const bool playing = !stop_;
  abort_ = true;
  Wake();
  Join();
  if (exiting_) return Finish();
  frame = std::clamp(frame, 0, count_.load());
  current_ = frame;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    shown_ = frame;
  }
  host_.ShowPosition(frame);
  abort_ = false;
  if (!playing) return;
  // The thread may have reached the end by itself just before it was stopped.
  stop_ = false;
  host_.ShowPlaying(true);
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
  using Clock = std::chrono::steady_clock;
  try {
    Clock::time_point due = Clock::now();
    for (;;) {
      if (abort_) return PlayEnd::Aborted;
      const std::int32_t next = current_ + 1;
      // Checked before the list is read: a recording without delta frames (or
      // a position past the end) ends at once with the key frame on screen.
      if (next > count_) return End();
      current_ = next;
      if (!target.ShowFrame(next)) return End();
      {
        std::lock_guard<std::mutex> hold(mutex_);
        shown_ = next;
        if (abort_) return PlayEnd::Aborted;
        // The end comes first, so a pause on the last frame still leaves the
        // player ready to start again from the key frame.
        if (next >= count_) return End();
        if (stop_) return PlayEnd::Paused;
      }
      target.PrepareFrame(next + 1);
      const std::chrono::milliseconds wait(target.FrameWaitMs());
      due += wait;
      // Far behind (a frame that took long, a busy machine): the times count
      // from now rather than rush the frames after it.
      const Clock::time_point now = Clock::now();
      if (now - due > std::max<Clock::duration>(wait, std::chrono::milliseconds(250))) due = now;
      WaitForWake(due);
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

void PlayProtocol::WaitForWake(std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> hold(mutex_);
  waiting_ = true;
  wakeSignal_.wait_until(hold, until, [this] { return woken_; });
  waiting_ = false;
  woken_ = false;
}

}  // namespace korv
