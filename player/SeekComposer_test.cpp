#include "player/SeekComposer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>

#include "codec/PixelView.h"
#include "codec/PngCodec.h"
#include "format/FileByteSource.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/TempFolder.h"

namespace korv {
namespace {

constexpr int kW = 64, kH = 48;

Bytes Png(int w, int h, std::uint32_t seed) {
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(seed * 31 + i * (seed % 7 + 1));
  PixelView v;
  v.width = w, v.height = h, v.bitsPerPixel = 24, v.top = bgr.data(), v.stride = w * 3;
  Bytes out;
  EncodePng(v, out);
  return out;
}

test::ValueAt Noise(std::uint32_t seed, std::uint32_t mask) {
  return [=](int x, int y) { return (seed * 2654435761u ^ static_cast<std::uint32_t>(x * 73 + y * 151)) & mask; };
}

// Frames of every kind a seek has to get right: small regions of each
// payload kind (some over the edges), ticks without change, and frames that
// paint the whole picture over, one region or two halves.
struct Recording {
  Bytes key;
  std::vector<Bytes> frames;
  std::size_t firstCover = 0;
};
Recording MakeFrames() {
  Recording r;
  r.key = test::MakeRecord({{0, 0, test::RawPayload(16, kW, kH, Noise(1, 0x7FFF))}});
  std::mt19937 rng(7);
  for (std::uint32_t i = 0; i < 240; ++i) {
    const int x = static_cast<int>(rng() % (kW + 8)) - 8, y = static_cast<int>(rng() % (kH + 8)) - 8;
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
    } else if (i % 9 == 4) {
      // a tick in which nothing changed
    } else {
      regions.push_back({x, y, test::RawPayload(24, w, h, Noise(i, 0xFFFFFF))});
      if (i % 3 == 0) regions.push_back({y, x, Png(h, w, i)});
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
  {
    std::ofstream out(path, std::ios::binary);
    for (const Bytes& f : r.frames) {
      out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
      out << FrameSeparator();
    }
  }
  RecordingTrailer t;
  t.intervalMs = 100;
  t.screenSizeText = std::to_string(kW) + std::string(FrameSeparator()) + std::to_string(kH);
  t.elapsedMs = 24000;
  t.keyFrame = r.key;
  BuildFileHooks hooks;
  hooks.flushSpacing = flushSpacing;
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

    SeekComposer composer(stream, index);
    const std::size_t n = rec.frames.size(), cover = rec.firstCover;
    // Forward and back again, before and after the frames that cover it all.
    for (std::size_t target : {n / 2, std::size_t{0}, std::size_t{1}, cover, cover + 1, cover + 20, std::size_t{37},
                               std::size_t{181}, std::size_t{206}, std::size_t{210}, n - 1, n, n + 5}) {
      SCOPED_TRACE(target);
      FramePicture picture;
      ASSERT_TRUE(composer.Compose(target, picture));
      EXPECT_TRUE(picture.record() == played[std::min(target, n)]);
      EXPECT_EQ(composer.stats().fromKeyFrame, target <= cover);
      // After a covering frame only the frames since it are needed.
      if (target > cover) {
        EXPECT_LT(composer.stats().framesRead, target);
      }
    }
  }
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
