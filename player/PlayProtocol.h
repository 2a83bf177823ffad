#pragma once
// How the play thread and the GUI thread share playback. The play thread
// shows the frames one after another and waits between them; pause, replay
// and exit wake it, and the GUI thread joins it before anything else starts.
// No thread is ever killed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

namespace korv {

// The play thread's side of the program.
class PlayTarget {
 public:
  virtual ~PlayTarget() = default;
  // Delta frame `frame` (1-based) goes on screen. False when the recording
  // has no such frame (its end came before the frame count was known, or
  // its payload is damaged there): that is the end.
  virtual bool ShowFrame(std::int32_t frame) = 0;
  // Frame `frame` is the next to show: what can be done before its time
  // (reading, decoding, scaling) may be done now, while the one before it
  // is on screen, so that its ShowFrame keeps to its time.
  virtual void PrepareFrame(std::int32_t /*frame*/) {}
  // The time from one frame to the next, in ms; the speed may change while
  // playing. The time a frame takes to show is part of it.
  virtual std::int32_t FrameWaitMs() = 0;
};

// The GUI thread's side of the program.
class PlayHost {
 public:
  virtual ~PlayHost() = default;
  virtual void ShowKeyFrame() = 0;
  // The picture after `frame` delta frames, for a seek; 0 is the key frame.
  virtual void ShowPosition(std::int32_t frame) = 0;
  // Starts a thread that calls PlayProtocol::Run; false when none started.
  virtual bool StartThread() = 0;
  // Waits for the play thread, if any, to end. It may let the GUI's messages
  // run, so TogglePlay, Replay and Exit can be called from inside.
  virtual void JoinThread() = 0;
  // The play button: "pause" while playing, "play" otherwise.
  virtual void ShowPlaying(bool playing) = 0;
  // Closes the windows once the play thread is gone.
  virtual void FinishExit() = 0;
};

// Why Run returned.
enum class PlayEnd {
  Paused,   // the stop flag was seen after a frame
  Aborted,  // replay or exit: no further frame
  Ended,    // past the last frame; the position is back at the key frame
  Failed,   // showing a frame threw; stopped as a pause would
};

// A frame count still unknown: the frames go on until ShowFrame finds none.
inline constexpr std::int32_t kUnknownFrameCount = std::numeric_limits<std::int32_t>::max();

class PlayProtocol {
 public:
  explicit PlayProtocol(PlayHost& host) : host_(host) {}
  PlayProtocol(const PlayProtocol&) = delete;
  PlayProtocol& operator=(const PlayProtocol&) = delete;

  // GUI thread. After loading: the key frame, then playing from it. The
  // count may be kUnknownFrameCount until SetFrameCount tells it.
  void Begin(std::int32_t frameCount);
  void SetFrameCount(std::int32_t frameCount) { count_ = frameCount; }
  std::int32_t frameCount() const { return count_; }
  // Pauses while playing (the thread shows exactly one more frame, unless
  // the end comes first); otherwise plays on, from the key frame after the
  // end. Ignored while exiting or joining.
  void TogglePlay();
  // Plays again from the key frame, also while playing.
  void Replay();
  // Shows the picture after `frame` delta frames (within the count) and
  // goes on from there: playing when it was playing, paused otherwise. The
  // thread is ended first, without another frame. Ignored while exiting or
  // joining.
  void SeekTo(std::int32_t frame);
  // Ends the play thread without another frame, then finishes the exit.
  // Called during a join, it leaves the finish to the join's caller.
  void Exit();
  // For the program's teardown: ends the thread as Exit does, without
  // joining it or finishing anything.
  void AbortThread();

  // Play thread: plays from the current position until the end, a pause or
  // an abort. Frames keep to their times: the wait after a frame is what is
  // left of FrameWaitMs once the frame is shown, and a thread that falls
  // far behind counts its times from the late frame on. Nothing escapes it.
  PlayEnd Run(PlayTarget& target);

  std::int32_t currentFrame() const { return current_; }
  bool stopped() const { return stop_; }
  std::int32_t framesAtPause() const { return framesAtPause_; }
  bool exiting() const { return exiting_; }
  bool joining() const { return joining_; }
  // Counts thread starts; messages of an earlier thread carry an older one.
  // It cannot change while a thread runs: the next start follows its join.
  std::uint32_t generation() const { return generation_; }
  // The play thread is inside its wait between frames.
  bool waiting() const;

 private:
  void Pause();
  void Join();
  void StartThread();
  void Finish();
  PlayEnd End();
  void Wake();
  void WaitForWake(std::chrono::steady_clock::time_point until);

  PlayHost& host_;
  std::atomic<std::int32_t> count_{0};
  std::atomic<std::int32_t> current_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> abort_{false};  // ends the thread without another frame
  std::atomic<std::uint32_t> generation_{0};
  bool exiting_ = false;
  bool joining_ = false;
  bool finished_ = false;

  // A pause and the thread's "stop now?" check after a frame are one step
  // each under this lock, so a pause always lets exactly one more frame
  // through. It also guards the wake, which is remembered until the thread
  // waits: a wake just before the wait is not lost.
  mutable std::mutex mutex_;
  std::condition_variable wakeSignal_;
  bool woken_ = false;
  bool waiting_ = false;
  std::int32_t shown_ = 0;
  std::int32_t framesAtPause_ = 0;
};

}  // namespace korv
