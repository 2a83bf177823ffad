#include "player/SeekComposer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "format/FileByteSource.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "testing/CodecPayload.h"
#include "testing/FileBytes.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/TempFolder.h"

namespace korv {
namespace {

constexpr int kW = 64, kH = 48;

Bytes Png(int w, int h, std::uint32_t seed) {
  return test::CodecPng(w, h, [=](int x, int y) { return (seed * 2246822519u ^ static_cast<std::uint32_t>(x * 31 + y * 977)) & 0xFFFFFF; });
}

test::ValueAt Noise(std::uint32_t seed, std::uint32_t mask) {
  return [=](int x, int y) { return (seed * 2654435761u ^ static_cast<std::uint32_t>(x * 73 + y * 151)) & mask; };
}

// Frames of every kind a seek has to get right: small regions of each
// payload kind (some over the edges, none over the first four columns), a
// translucent one, ticks without change, and frames that paint the whole
// picture over, one region or two halves.
struct Recording {
  Bytes key;
  std::vector<Bytes> frames;
  std::size_t firstCover = 0;
  std::size_t translucent = 100;  // its frame: pictures are not known from there to the cover
};
Recording MakeFrames() {
  Recording r;
  r.key = test::MakeRecord({{0, 0, test::RawPayload(16, kW, kH, Noise(1, 0x7FFF))}});
  std::mt19937 rng(7);
  for (std::uint32_t i = 0; i < 240; ++i) {
    const int x = 4 + static_cast<int>(rng() % kW), y = static_cast<int>(rng() % (kH + 8)) - 8;
    const int w = 4 + static_cast<int>(rng() % 20), h = 4 + static_cast<int>(rng() % 16);
    std::vector<test::Region> regions;
    if (i == 150 || i == 205) {
      // At 205 a region comes first that the covering one paints over.
      if (i == 205) regions.push_back({x, y, Png(w, h, i)});
      regions.push_back({0, 0, test::RawPayload(24, kW, kH, Noise(i, 0xFFFFFF))});
      if (!r.firstCover) r.firstCover = i;
    } else if (i == 180) {
      regions.push_back({0, 0, Png(kW / 2, kH, i)});
      regions.push_back({kW / 2, 0, test::RawPayload(8, kW / 2, kH, Noise(i, 0xFF))});
    } else if (i == 100) {
      regions.push_back({x, y, test::TranslucentPng(w, h, {200, 40, 90}, 100)});
    } else if (i % 9 == 4) {
      // a tick in which nothing changed
    } else {
      regions.push_back({x, y, test::RawPayload(24, w, h, Noise(i, 0xFFFFFF))});
      if (i % 3 == 0) regions.push_back({y + 12, x - 4, Png(h, w, i)});
      if (i % 5 == 0) regions.push_back({x + 3, y + 2, test::RawPayload(8, w, h, Noise(i + 1, 0xFF))});
    }
    r.frames.push_back(test::MakeRecord(regions));
  }
  return r;
}

// The pictures after each number of frames, as playing every frame paints them.
std::vector<Bytes> PlayedPictures(const Recording& r) {
  FramePicture p;
  p.Reset(kW, kH);
  p.PaintRecord(r.key.data(), r.key.size());
  std::vector<Bytes> out{p.record()};
  for (const Bytes& f : r.frames) {
    p.PaintRecord(f.data(), f.size());
    out.push_back(p.record());
  }
  return out;
}

void WriteFile(const std::filesystem::path& path, const Recording& r, std::uint64_t flushSpacing) {
  Bytes stream;
  for (const Bytes& f : r.frames) {
    stream.insert(stream.end(), f.begin(), f.end());
    stream.insert(stream.end(), FrameSeparator().begin(), FrameSeparator().end());
  }
  test::WriteFileBytes(path, stream);
  RecordingTrailer t;
  t.intervalMs = 100;
  t.screenSizeText = std::to_string(kW) + std::string(FrameSeparator()) + std::to_string(kH);
  t.elapsedMs = 24000;
  t.keyFrame = r.key;
  BuildFileHooks hooks;
  hooks.flushSpacing = flushSpacing;
  hooks.flushPoints = flushSpacing != UINT64_MAX;
  ASSERT_TRUE(BuildRecordingFile(path, ToBytes("MZ player"), t, &hooks));
}

TEST(SeekComposer, ComposesThePictureThatPlayingEveryFrameGives) {
  const Recording rec = MakeFrames();
  const std::vector<Bytes> played = PlayedPictures(rec);
  test::TempFolder dir("seek");
  struct File {
    const char* name;
    std::uint64_t flushSpacing;  // of the writer; UINT64_MAX: none, as in older files
  } files[] = {{"with flush points", 8 * 1024}, {"without", UINT64_MAX}};
  for (const File& file : files) {
    SCOPED_TRACE(file.name);
    const auto path = dir / "rec.exe";
    WriteFile(path, rec, file.flushSpacing);
    FileByteSource source;
    ASSERT_TRUE(source.Open(path));
    RecordingStream stream;
    StreamLimits limits;
    limits.checkpointSpacing = 8 * 1024;  // checkpoints in the older file too
    ASSERT_EQ(stream.Open(source, {}, limits), LoadError::None);
    RecordingIndex built;
    if (!stream.index()) {
      ASSERT_EQ(stream.Index(built).error, LoadError::None);
    }
    const RecordingIndex& index = stream.index() ? *stream.index() : built;
    ASSERT_GT(index.checkpoints.size(), 4u);

    PictureIndex pictures;
    ASSERT_TRUE(pictures.Build(stream, index));
    SeekComposer plain(stream, index), known(stream, index);
    known.SetPictures(&pictures);
    const std::size_t n = rec.frames.size(), cover = rec.firstCover;
    // Forward and back again, before and after the frames that cover it all.
    for (std::size_t target : {n / 2, std::size_t{0}, std::size_t{1}, cover, cover + 1, cover + 20, std::size_t{37},
                               std::size_t{120}, std::size_t{181}, std::size_t{206}, std::size_t{210}, n - 1, n, n + 5}) {
      SCOPED_TRACE(target);
      FramePicture a, b;
      ASSERT_TRUE(plain.Compose(target, a));
      ASSERT_TRUE(known.Compose(target, b));
      EXPECT_TRUE(a.record() == played[std::min(target, n)]);
      EXPECT_TRUE(b.record() == played[std::min(target, n)]);
      // Without pictures: from the key frame until a frame covers it all,
      // then from the frames since it.
      EXPECT_EQ(plain.stats().base, target <= cover ? SeekComposer::Base::KeyFrame : SeekComposer::Base::Covered);
      if (target > cover) {
        EXPECT_LT(plain.stats().framesRead, target);
      }
      // With them: from the checkpoint before, unless the translucent region shows there.
      if (target > 60 && (target <= rec.translucent || target > cover + 20)) {
        EXPECT_NE(known.stats().base, SeekComposer::Base::KeyFrame);
        EXPECT_LT(known.stats().framesRead, 60u);
      }
      // Where it shows, from a checkpoint before it.
      if (target > rec.translucent + 20 && target <= cover) {
        EXPECT_GT(known.stats().framesRead, target - rec.translucent);
      }
    }
  }
}

TEST(SeekComposer, ComposesTheSamePicturesFromTheWholePicturesKept) {
  const Recording rec = MakeFrames();
  const std::vector<Bytes> played = PlayedPictures(rec);
  test::TempFolder dir("seek-snapshots");
  WriteFile(dir / "rec.exe", rec, 8 * 1024);
  FileByteSource source;
  ASSERT_TRUE(source.Open(dir / "rec.exe"));
  RecordingStream stream;
  StreamLimits checkpoints;
  checkpoints.checkpointSpacing = 8 * 1024;
  ASSERT_EQ(stream.Open(source, {}, checkpoints), LoadError::None);
  RecordingIndex index;
  ASSERT_EQ(stream.Index(index).error, LoadError::None);
  PictureIndex pictures;
  ASSERT_TRUE(pictures.Build(stream, index));
  PictureSnapshots snapshots;
  SnapshotLimits limits;
  limits.spacing = 4 * 1024;
  ASSERT_TRUE(snapshots.Build(stream, index, nullptr, limits));
  ASSERT_GT(snapshots.frames().size(), 4u);
  SeekComposer composer(stream, index);
  composer.SetPictures(&pictures);
  composer.SetSnapshots(&snapshots);
  const std::size_t n = rec.frames.size();
  std::size_t fromShots = 0;
  for (std::size_t target = 0; target <= n + 1; ++target) {
    SCOPED_TRACE(target);
    FramePicture p;
    ASSERT_TRUE(composer.Compose(target, p));
    EXPECT_TRUE(p.record() == played[std::min(target, n)]);
    if (composer.stats().base == SeekComposer::Base::Snapshot) ++fromShots;
  }
  // The translucent region keeps the pictures of the checkpoints unknown
  // for a while; the whole pictures know them.
  EXPECT_GT(fromShots, n / 4);
}

TEST(SeekComposer, StopsWhenCancelled) {
  const Recording rec = MakeFrames();
  test::TempFolder dir("seek-cancel");
  WriteFile(dir / "rec.exe", rec, 8 * 1024);
  FileByteSource source;
  ASSERT_TRUE(source.Open(dir / "rec.exe"));
  RecordingStream stream;
  ASSERT_EQ(stream.Open(source), LoadError::None);
  RecordingIndex index;
  ASSERT_EQ(stream.Index(index).error, LoadError::None);
  SeekComposer composer(stream, index);
  FramePicture picture;
  const std::atomic<bool> cancel{true};
  EXPECT_FALSE(composer.Compose(100, picture, &cancel));
}

}  // namespace
}  // namespace korv
