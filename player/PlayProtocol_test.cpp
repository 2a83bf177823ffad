// The play protocol with a real play thread. Frames wait "forever" unless a
// test says otherwise, so only a wake moves the thread on: a lost or missing
// wake leaves it in its wait and the test fails at its bound.
#include "player/PlayProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace korv {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kForever = 24 * 60 * 60 * 1000;
constexpr auto kBound = 20s;  // a hang guard, not a measure

// The program around the protocol: the GUI side and the frames.
class FakePlayer : public PlayHost, public PlayTarget {
 public:
  explicit FakePlayer(std::int32_t waitMs) : waitMs_(waitMs) {}
  ~FakePlayer() override {
    protocol.AbortThread();
    if (thread_.joinable()) thread_.join();
  }

  void ShowKeyFrame() override { ++keyFrameShows; }
  void ShowPosition(std::int32_t frame) override { positions.push_back(frame); }
  bool StartThread() override {
    EXPECT_FALSE(thread_.joinable()) << "a thread started before the last one was joined";
    ++starts;
    thread_ = std::thread([this] {
      const PlayEnd end = protocol.Run(*this);
      std::lock_guard<std::mutex> hold(mutex_);
      ends_.push_back(end);
      changed_.notify_all();
    });
    return true;
  }
  void JoinThread() override {
    ++joins;
    // What a join that lets messages run may meet.
    if (duringJoin) std::exchange(duringJoin, nullptr)();
    if (thread_.joinable()) thread_.join();
  }
  void ShowPlaying(bool now) override { playing = now; }
  void FinishExit() override { ++finishes; }

  bool ShowFrame(std::int32_t frame) override {
    if (frame == failAt) throw std::runtime_error("bad frame");
    if (frame > lastFrame) return false;
    std::lock_guard<std::mutex> hold(mutex_);
    frames_.push_back(frame);
    return true;
  }
  void PrepareFrame(std::int32_t frame) override {
    std::lock_guard<std::mutex> hold(mutex_);
    prepared_.push_back(frame);
  }
  std::int32_t FrameWaitMs() override {
    if (beforeWait) std::exchange(beforeWait, nullptr)();
    return waitMs_;
  }

  // True once `count` play threads have returned.
  bool WaitThreadsEnded(std::size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, kBound, [&] { return ends_.size() >= count; });
  }
  // True once the play thread sits in its wait between frames.
  bool WaitInWait() {
    for (auto end = std::chrono::steady_clock::now() + kBound; std::chrono::steady_clock::now() < end;) {
      if (protocol.waiting()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  std::vector<std::int32_t> frames() {
    std::lock_guard<std::mutex> hold(mutex_);
    return frames_;
  }
  std::vector<std::int32_t> prepared() {
    std::lock_guard<std::mutex> hold(mutex_);
    return prepared_;
  }
  std::vector<PlayEnd> ends() {
    std::lock_guard<std::mutex> hold(mutex_);
    return ends_;
  }
  bool threadGone() const { return !thread_.joinable(); }

  PlayProtocol protocol{*this};
  int keyFrameShows = 0, starts = 0, joins = 0, finishes = 0;
  bool playing = true;  // the button shows "pause" when the player opens
  std::int32_t failAt = -1;
  std::int32_t lastFrame = kUnknownFrameCount;  // frames after it are not there
  std::vector<std::int32_t> positions;          // seeks shown
  std::function<void()> beforeWait;  // runs on the play thread after its stop check
  std::function<void()> duringJoin;

 private:
  const std::int32_t waitMs_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int32_t> frames_;
  std::vector<std::int32_t> prepared_;
  std::vector<PlayEnd> ends_;
};

using Frames = std::vector<std::int32_t>;
using Ends = std::vector<PlayEnd>;

TEST(PlayProtocol, PauseDuringTheWaitLetsOneMoreFrameThroughAndResumeGoesOn) {
  FakePlayer p(kForever);
  p.protocol.Begin(10);
  ASSERT_TRUE(p.WaitInWait());
  EXPECT_EQ(p.frames(), Frames({1}));

  p.protocol.TogglePlay();
  EXPECT_FALSE(p.playing);
  ASSERT_TRUE(p.WaitThreadsEnded(1));
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Paused}));
  EXPECT_EQ(p.frames(), Frames({1, 2}));
  EXPECT_EQ(p.protocol.framesAtPause(), 1);
  EXPECT_EQ(p.protocol.currentFrame(), 2);
  EXPECT_TRUE(p.protocol.stopped());

  // From the paused frame, not from the key frame.
  p.protocol.TogglePlay();
  EXPECT_TRUE(p.playing);
  ASSERT_TRUE(p.WaitInWait());
  EXPECT_EQ(p.frames(), Frames({1, 2, 3}));
  EXPECT_EQ(p.keyFrameShows, 1);
  EXPECT_EQ(p.joins, 1);
}

TEST(PlayProtocol, TheNextFrameIsPreparedBeforeTheWaitButNoneAfterTheLast) {
  FakePlayer waiting(kForever);
  waiting.protocol.Begin(10);
  ASSERT_TRUE(waiting.WaitInWait());
  EXPECT_EQ(waiting.frames(), Frames({1}));
  EXPECT_EQ(waiting.prepared(), Frames({2}));

  FakePlayer p(0);
  p.protocol.Begin(3);
  ASSERT_TRUE(p.WaitThreadsEnded(1));
  EXPECT_EQ(p.frames(), Frames({1, 2, 3}));
  EXPECT_EQ(p.prepared(), Frames({2, 3}));
}

TEST(PlayProtocol, APauseJustBeforeTheWaitIsNotLost) {
  FakePlayer p(kForever);
  p.beforeWait = [&] { p.protocol.TogglePlay(); };
  p.protocol.Begin(10);
  ASSERT_TRUE(p.WaitThreadsEnded(1)) << "the wake was lost: the thread still waits";
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Paused}));
  EXPECT_EQ(p.frames(), Frames({1, 2}));
  EXPECT_EQ(p.protocol.framesAtPause(), 1);
}

TEST(PlayProtocol, TheEndIsCheckedBeforeAFrameIsRead) {
  FakePlayer p(kForever);
  p.protocol.Begin(0);
  ASSERT_TRUE(p.WaitThreadsEnded(1));
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Ended}));
  EXPECT_EQ(p.frames(), Frames());
  EXPECT_EQ(p.protocol.currentFrame(), 0);
  EXPECT_TRUE(p.protocol.stopped());
  EXPECT_EQ(p.keyFrameShows, 1);
}

TEST(PlayProtocol, PlayAfterTheEndStartsAgainFromTheKeyFrame) {
  FakePlayer p(0);
  p.protocol.Begin(3);
  ASSERT_TRUE(p.WaitThreadsEnded(1));
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Ended}));
  EXPECT_EQ(p.protocol.currentFrame(), 0);
  EXPECT_TRUE(p.protocol.stopped());

  p.protocol.TogglePlay();
  EXPECT_EQ(p.keyFrameShows, 2);
  ASSERT_TRUE(p.WaitThreadsEnded(2));
  EXPECT_EQ(p.frames(), Frames({1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(p.protocol.generation(), 2u);
}

TEST(PlayProtocol, ReplayWhilePlayingAbortsTheWaitWithoutAnotherFrame) {
  FakePlayer p(kForever);
  p.protocol.Begin(5);
  ASSERT_TRUE(p.WaitInWait());
  p.protocol.Replay();
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Aborted}));
  EXPECT_EQ(p.keyFrameShows, 2);
  EXPECT_TRUE(p.playing);
  ASSERT_TRUE(p.WaitInWait());
  EXPECT_EQ(p.frames(), Frames({1, 1}));
}

TEST(PlayProtocol, ReplayFromTheEndWaitsItsFirstIntervalInFull) {
  FakePlayer p(kForever);
  p.protocol.Begin(3);
  ASSERT_TRUE(p.WaitInWait());
  p.protocol.TogglePlay();  // frame 2 comes, then the pause
  ASSERT_TRUE(p.WaitThreadsEnded(1));
  p.protocol.TogglePlay();  // frame 3 is the last
  ASSERT_TRUE(p.WaitThreadsEnded(2));
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Paused, PlayEnd::Ended}));

  // The replay's wake finds no thread; the next thread must not take it.
  p.protocol.Replay();
  ASSERT_TRUE(p.WaitInWait());
  EXPECT_EQ(p.frames(), Frames({1, 2, 3, 1}));
}

TEST(PlayProtocol, ExitWakesAndJoinsTheThreadThenFinishesOnce) {
  FakePlayer p(kForever);
  p.protocol.Begin(5);
  ASSERT_TRUE(p.WaitInWait());
  p.protocol.Exit();
  EXPECT_TRUE(p.threadGone());
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Aborted}));
  EXPECT_EQ(p.frames(), Frames({1}));
  EXPECT_EQ(p.finishes, 1);

  p.protocol.TogglePlay();
  p.protocol.Replay();
  p.protocol.Exit();
  EXPECT_EQ(p.starts, 1);
  EXPECT_EQ(p.keyFrameShows, 1);
  EXPECT_EQ(p.finishes, 1);
}

TEST(PlayProtocol, AnExitMetDuringAJoinIsFinishedByTheJoinsCaller) {
  FakePlayer p(kForever);
  p.protocol.Begin(5);
  ASSERT_TRUE(p.WaitInWait());
  p.protocol.TogglePlay();
  ASSERT_TRUE(p.WaitThreadsEnded(1));
  // Commands that arrive while play waits for the old thread.
  p.duringJoin = [&] {
    p.protocol.Replay();
    p.protocol.TogglePlay();
    p.protocol.Exit();
    EXPECT_EQ(p.finishes, 0);
  };
  p.protocol.TogglePlay();
  EXPECT_TRUE(p.protocol.exiting());
  EXPECT_EQ(p.finishes, 1);
  EXPECT_EQ(p.starts, 1);
  EXPECT_EQ(p.joins, 1);
  EXPECT_EQ(p.keyFrameShows, 1);
}

TEST(PlayProtocol, AFrameThatThrowsStopsAsAPause) {
  FakePlayer p(0);
  p.failAt = 2;
  p.protocol.Begin(4);
  ASSERT_TRUE(p.WaitThreadsEnded(1));
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Failed}));
  EXPECT_TRUE(p.protocol.stopped());
  p.failAt = -1;
  p.protocol.TogglePlay();
  ASSERT_TRUE(p.WaitThreadsEnded(2));
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Failed, PlayEnd::Ended}));
}

TEST(PlayProtocol, SeekWhilePlayingShowsThePositionAndPlaysOnFromIt) {
  FakePlayer p(kForever);
  p.protocol.Begin(20);
  ASSERT_TRUE(p.WaitInWait());
  p.protocol.SeekTo(12);
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Aborted}));  // no frame after the one in the wait
  EXPECT_EQ(p.positions, Frames({12}));
  ASSERT_TRUE(p.WaitInWait());
  EXPECT_EQ(p.frames(), Frames({1, 13}));  // the new thread shows the next one at once
  EXPECT_EQ(p.protocol.currentFrame(), 13);
  EXPECT_TRUE(p.playing);

  // Past the end it stops at the last frame, then ends as after playing it.
  p.protocol.SeekTo(99);
  ASSERT_TRUE(p.WaitThreadsEnded(3));
  EXPECT_EQ(p.positions, Frames({12, 20}));
  EXPECT_EQ(p.ends().back(), PlayEnd::Ended);
  EXPECT_EQ(p.protocol.currentFrame(), 0);
  EXPECT_EQ(p.keyFrameShows, 1);
}

TEST(PlayProtocol, SeekWhilePausedStaysPausedThere) {
  FakePlayer p(kForever);
  p.protocol.Begin(20);
  ASSERT_TRUE(p.WaitInWait());
  p.protocol.TogglePlay();
  ASSERT_TRUE(p.WaitThreadsEnded(1));
  p.protocol.SeekTo(5);
  p.protocol.SeekTo(0);  // Home: the key frame
  p.protocol.SeekTo(7);
  EXPECT_EQ(p.positions, Frames({5, 0, 7}));
  EXPECT_EQ(p.starts, 1);
  EXPECT_TRUE(p.protocol.stopped());
  EXPECT_FALSE(p.playing);
  EXPECT_EQ(p.protocol.currentFrame(), 7);

  // Play goes on after the position, not from the key frame.
  p.protocol.TogglePlay();
  ASSERT_TRUE(p.WaitInWait());
  EXPECT_EQ(p.frames(), Frames({1, 2, 8}));
  EXPECT_EQ(p.keyFrameShows, 1);
}

TEST(PlayProtocol, AnUnknownCountEndsWhereTheFramesDo) {
  FakePlayer p(0);
  p.lastFrame = 4;
  p.protocol.Begin(kUnknownFrameCount);
  ASSERT_TRUE(p.WaitThreadsEnded(1));
  EXPECT_EQ(p.ends(), Ends({PlayEnd::Ended}));
  EXPECT_EQ(p.frames(), Frames({1, 2, 3, 4}));
  EXPECT_EQ(p.protocol.currentFrame(), 0);

  // Once told, the count ends playback by itself.
  p.protocol.SetFrameCount(2);
  p.protocol.TogglePlay();
  ASSERT_TRUE(p.WaitThreadsEnded(2));
  EXPECT_EQ(p.frames(), Frames({1, 2, 3, 4, 1, 2}));
}

}  // namespace
}  // namespace korv
