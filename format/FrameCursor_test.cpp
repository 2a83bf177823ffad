// Seeks of the cursor through the stream's checkpoints, and its limits.
#include "format/FrameCursor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "format/RecordingIndex.h"
#include "format/RecordingStream.h"
#include "format/tests/RecordingStreamTest.h"

namespace korv {
namespace {

using namespace korv::test;

// Seeks through checkpoints, in both directions, give the frames of a
// sequential read; so does a replay.
TEST_F(RecordingStreamTest, SeeksGiveTheSequentialFrames) {
  const std::vector<Bytes> frames = SomeFrames(3000, 700, 6);
  StreamLimits limits;
  limits.checkpointSpacing = 16384;
  const struct {
    const char* name;
    std::uint64_t flushSpacing;
    bool windows;  // checkpoints keep a window (no flush points)
  } cases[] = {{"flush points", 20000, false}, {"no flush points", 0, true}};
  for (const auto& c : cases) {
    const Bytes file = Build(StreamOf(frames), Trailer(), c.flushSpacing);
    for (bool inPlace : {true, false}) {
      Opened o(file, inPlace, limits);
      const RecordingStream& stream = o.stream;
      ASSERT_EQ(o.error, LoadError::None) << c.name;
      RecordingIndex built;
      const RecordingIndex* index = stream.index();
      if (!index) {
        ASSERT_EQ(stream.Index(built).error, LoadError::None);
        index = &built;
      }
      ASSERT_EQ(index->frameCount, frames.size());
      ASSERT_GT(index->checkpoints.size(), 10u) << c.name;
      for (const RecordingCheckpoint& k : index->checkpoints) EXPECT_EQ(k.point.window.empty(), !c.windows) << c.name;

      FrameCursor cursor(stream);
      cursor.SetIndex(index);
      std::mt19937 rng(3);
      std::vector<std::size_t> targets = {1500, 300, 0, 2999, 2998, 1, 1500, 1501};
      for (int i = 0; i < 30; ++i) targets.push_back(rng() % frames.size());
      for (std::size_t n : targets) {
        ASSERT_EQ(cursor.Seek(n), FrameCursor::Step::Frame) << c.name << " to " << n;
        EXPECT_EQ(cursor.Position(), n);
        for (std::size_t k = n; k < std::min(n + 3, frames.size()); ++k) {
          ByteSpan f;
          ASSERT_EQ(cursor.Next(f), FrameCursor::Step::Frame) << c.name << " to " << n;
          EXPECT_EQ(f.ToBytes(), frames[k]) << c.name << " frame " << k << " after a seek to " << n;
        }
      }
      EXPECT_EQ(cursor.Seek(frames.size()), FrameCursor::Step::End);
      cursor.Restart();
      EXPECT_EQ(Drain(cursor).frames, frames) << c.name;

      // Without an index a seek inflates its way there.
      cursor.SetIndex(nullptr);
      ASSERT_EQ(cursor.Seek(2000), FrameCursor::Step::Frame);
      ByteSpan f;
      ASSERT_EQ(cursor.Next(f), FrameCursor::Step::Frame);
      EXPECT_EQ(f.ToBytes(), frames[2000]);
    }
  }
}

// Another writer's sync flushes leave the same marker but keep the history:
// those checkpoints keep their window, and seeks still give the right frames.
TEST(RecordingStream, SyncFlushPointsThatReferBackKeepTheirWindow) {
  const std::vector<Bytes> once = SomeFrames(40, 900, 7);
  std::vector<Bytes> pieces;
  std::vector<Bytes> frames;
  for (int k = 0; k < 12; ++k) {
    // The same frames again: deflate refers back across the flush.
    pieces.push_back(StreamOf(once));
    frames.insert(frames.end(), once.begin(), once.end());
  }
  pieces.push_back(TrailerBytes(Trailer()));
  const Bytes file = FileWithFlushes(pieces, Z_SYNC_FLUSH);
  StreamLimits limits;
  limits.checkpointSpacing = StreamOf(once).size();
  RecordingStream stream;
  ASSERT_EQ(stream.Open(file.data(), file.size(), {}, limits), LoadError::None);
  ASSERT_TRUE(stream.checkedWhole());
  const RecordingIndex& index = *stream.index();
  ASSERT_GE(index.checkpoints.size(), 5u);
  for (const RecordingCheckpoint& k : index.checkpoints) EXPECT_FALSE(k.point.window.empty());
  FrameCursor cursor(stream);
  for (std::size_t n : {std::size_t{400}, std::size_t{50}, std::size_t{479}, std::size_t{200}}) {
    ASSERT_EQ(cursor.Seek(n), FrameCursor::Step::Frame);
    ByteSpan f;
    ASSERT_EQ(cursor.Next(f), FrameCursor::Step::Frame);
    EXPECT_EQ(f.ToBytes(), frames[n]) << n;
  }
  ExpectAsLoadRecording(file, "sync flushes", limits);
}

TEST_F(RecordingStreamTest, StaysWithinItsLimits) {
  const std::vector<Bytes> frames = SomeFrames(2000, 4000, 8);
  const Bytes file = Build(StreamOf(frames), Trailer(), 0);
  StreamLimits limits;
  limits.checkpointSpacing = 4096;
  limits.maxCheckpointBytes = 200 * 1024;
  RecordingStream stream;
  ASSERT_EQ(stream.Open(file.data(), file.size(), {}, limits), LoadError::None);
  // Thinned to the budget, still spread over the whole recording.
  EXPECT_LE(stream.index()->MemoryBytes(), limits.maxCheckpointBytes);
  ASSERT_GE(stream.index()->checkpoints.size(), 2u);
  EXPECT_GT(stream.index()->checkpoints.back().frame, frames.size() / 2);
  FrameCursor cursor(stream);
  ASSERT_EQ(cursor.Seek(1900), FrameCursor::Step::Frame);
  ByteSpan f;
  ASSERT_EQ(cursor.Next(f), FrameCursor::Step::Frame);
  EXPECT_EQ(f.ToBytes(), frames[1900]);
  // Reading the whole recording keeps the cursor to its read-ahead.
  cursor.Restart();
  EXPECT_EQ(Drain(cursor).frames.size(), frames.size());
  EXPECT_LT(cursor.MemoryBytes(), 1u << 20);

  // A record beyond maxFrameBytes stops the cursor after the frames before it.
  limits.maxFrameBytes = 3000;
  ASSERT_EQ(stream.Open(file.data(), file.size(), {}, limits), LoadError::None);
  FrameCursor strict(stream);
  const Streamed s = Drain(strict);
  EXPECT_EQ(s.last, FrameCursor::Step::Error);
  ASSERT_LT(s.frames.size(), frames.size());
  EXPECT_GT(frames[s.frames.size()].size(), 3000u);
  EXPECT_EQ(s.frames,
            std::vector<Bytes>(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(s.frames.size())));

  // A key frame beyond maxKeyFrameBytes is taken as a lack of memory.
  limits = StreamLimits{};
  limits.maxKeyFrameBytes = 4000;
  EXPECT_EQ(stream.Open(file.data(), file.size(), {}, limits), LoadError::PayloadPieces);
  EXPECT_EQ(stream.pieces(), 0u);
}

}  // namespace
}  // namespace korv
