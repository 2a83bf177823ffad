#include "player/PictureSnapshots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "format/FileByteSource.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "testing/FileBytes.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/TempFolder.h"

namespace korv {
namespace {

constexpr int kW = 32, kH = 24;

// A whole picture of noise: every frame of it has the same size, and its
// picture does not compress.
Bytes NoiseFrame(std::uint32_t seed) {
  return test::MakeRecord({{0, 0, test::RawPayload(24, kW, kH, [=](int x, int y) {
                              std::uint32_t h = (seed + 1) * 2654435761u ^ static_cast<std::uint32_t>(x * 73 + y * 151);
                              h ^= h >> 15;
                              return (h * 2246822519u) & 0xFFFFFF;
                            })}});
}

struct Opened {
  FileByteSource source;
  RecordingStream stream;
  RecordingIndex index;
};

void Open(const std::filesystem::path& path, const std::vector<Bytes>& frames, Opened& o) {
  Bytes stream;
  for (const Bytes& f : frames) {
    stream.insert(stream.end(), f.begin(), f.end());
    stream.insert(stream.end(), FrameSeparator().begin(), FrameSeparator().end());
  }
  test::WriteFileBytes(path, stream);
  RecordingTrailer t;
  t.intervalMs = 100;
  t.screenSizeText = std::to_string(kW) + std::string(FrameSeparator()) + std::to_string(kH);
  t.elapsedMs = 2000;
  t.keyFrame = NoiseFrame(1000);
  ASSERT_TRUE(BuildRecordingFile(path, ToBytes("MZ player"), t));
  ASSERT_TRUE(o.source.Open(path));
  ASSERT_EQ(o.stream.Open(o.source), LoadError::None);
  ASSERT_EQ(o.stream.Index(o.index).error, LoadError::None);
}

// The pictures after each number of frames, as playing every frame paints them.
std::vector<Bytes> Played(const Bytes& key, const std::vector<Bytes>& frames) {
  FramePicture p;
  p.Reset(kW, kH);
  p.PaintRecord(key.data(), key.size());
  std::vector<Bytes> out{p.record()};
  for (const Bytes& f : frames) {
    p.PaintRecord(f.data(), f.size());
    out.push_back(p.record());
  }
  return out;
}

TEST(PictureSnapshots, SpacesThePicturesByTheirPlaceInThePayload) {
  const std::uint64_t frameBytes = NoiseFrame(0).size() + FrameSeparator().size();
  const std::size_t picture = static_cast<std::size_t>(kW) * 3 * kH;
  constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
  struct Case {
    const char* name;
    bool quietMiddle;       // frames 5 to 14 are ticks without change
    std::uint64_t spacing;  // in frames of noise
    std::size_t budget;
    std::vector<std::size_t> frames;  // of the pictures kept
    std::uint64_t spacingAfter;       // in frames of noise
  } cases[] = {
      {"every third frame", false, 3, kAll, {3, 6, 9, 12, 15, 18}, 3},
      {"ticks without change count for little", true, 3, kAll, {3, 16, 19}, 3},
      {"wider than the recording", false, 100, kAll, {}, 100},
      // Room for two: every other goes at the third, and again at the next third.
      {"over the budget", false, 3, picture * 5 / 2, {12}, 12},
  };
  test::TempFolder dir("snapshots");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> frames;
    for (std::uint32_t i = 0; i < 20; ++i) frames.push_back(c.quietMiddle && i >= 5 && i < 15 ? test::MakeRecord({}) : NoiseFrame(i));
    Opened o;
    ASSERT_NO_FATAL_FAILURE(Open(dir / "rec.exe", frames, o));
    PictureSnapshots shots;
    SnapshotLimits limits;
    limits.spacing = c.spacing * frameBytes;
    limits.budget = c.budget;
    ASSERT_TRUE(shots.Build(o.stream, o.index, nullptr, limits));
    EXPECT_EQ(shots.frames(), c.frames);
    EXPECT_EQ(shots.spacing(), c.spacingAfter * frameBytes);
    EXPECT_LE(shots.MemoryBytes() - sizeof shots, c.budget == kAll ? kAll : c.budget + 1024);

    // Each one is the picture playing every frame paints, and it is the one
    // found for the frames up to the next.
    const std::vector<Bytes> played = Played(o.stream.info().keyFrame, frames);
    for (std::size_t f = 0; f <= frames.size(); ++f) {
      SCOPED_TRACE(f);
      PictureSnapshots::Snapshot s;
      std::size_t expected = 0;
      for (std::size_t k : c.frames) expected = k <= f ? k : expected;
      ASSERT_EQ(shots.Before(f, s) ? s.frame : 0, expected);
      if (expected == 0) continue;
      FramePicture p;
      ASSERT_TRUE(shots.Restore(s, p));
      EXPECT_TRUE(p.record() == played[s.frame]);
    }
  }
}

TEST(PictureSnapshots, AScreenBeyondTheLimitGetsNone) {
  test::TempFolder dir("snapshots-large");
  std::vector<Bytes> frames;
  for (std::uint32_t i = 0; i < 8; ++i) frames.push_back(NoiseFrame(i));
  Opened o;
  ASSERT_NO_FATAL_FAILURE(Open(dir / "rec.exe", frames, o));
  PictureSnapshots shots;
  SnapshotLimits limits;
  limits.spacing = 1;
  limits.maxPictureBytes = kW * kH * 3 - 1;
  EXPECT_TRUE(shots.Build(o.stream, o.index, nullptr, limits));
  EXPECT_TRUE(shots.frames().empty());
  limits.maxPictureBytes = kW * kH * 3;
  EXPECT_TRUE(shots.Build(o.stream, o.index, nullptr, limits));
  EXPECT_EQ(shots.frames().size(), frames.size() - 1);
}

TEST(PictureSnapshots, StopsWhenCancelledAndKeepsNothing) {
  test::TempFolder dir("snapshots-cancel");
  std::vector<Bytes> frames;
  for (std::uint32_t i = 0; i < 8; ++i) frames.push_back(NoiseFrame(i));
  Opened o;
  ASSERT_NO_FATAL_FAILURE(Open(dir / "rec.exe", frames, o));
  PictureSnapshots shots;
  SnapshotLimits limits;
  limits.spacing = 1;
  const std::atomic<bool> cancel{true};
  EXPECT_FALSE(shots.Build(o.stream, o.index, &cancel, limits));
  EXPECT_TRUE(shots.frames().empty());
}

}  // namespace
}  // namespace korv
