#pragma once
// Recordings for the tests of the stream and its cursor: frames and trailers,
// files built by BuildRecordingFile or compressed by hand with chosen
// flushes, and the stream opened in place or through reads only.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/FileIo.h"
#include "base/Gbk.h"
#include "format/ByteSource.h"
#include "format/CompressedBlock.h"
#include "format/FrameCursor.h"
#include "format/RecordingFile.h"
#include "format/RecordingIndex.h"
#include "format/RecordingStream.h"
#include "format/Separators.h"

namespace korv::test {

inline const Bytes kPlayer = ToBytes("MZ a stand-in player image");

inline void Append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// Frames of varied lengths, some empty, with '(' and separator-like
// prefixes inside so that the scan has something to reject.
inline std::vector<Bytes> SomeFrames(std::size_t count, std::size_t maxLength, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Bytes> frames;
  for (std::size_t i = 0; i < count; ++i) {
    Bytes f(rng() % 7 == 0 ? 0 : rng() % maxLength);
    for (std::size_t k = 0; k < f.size(); ++k) f[k] = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : k / 16 + i);
    if (f.size() > 20) Append(f, "(*^__^*) ");
    if (f.size() > 40) f[f.size() / 2] = '(';
    frames.push_back(f);
  }
  return frames;
}

// The frames, each ended by a FrameSeparator.
inline Bytes StreamOf(const std::vector<Bytes>& frames) {
  Bytes s;
  for (const Bytes& f : frames) {
    s.insert(s.end(), f.begin(), f.end());
    Append(s, FrameSeparator());
  }
  return s;
}

inline RecordingTrailer Trailer(const char* title = "正在播放") {
  RecordingTrailer t;
  t.intervalMs = 100;
  t.playerTitle = Utf8ToGbk(title);
  t.screenSizeText = "1920" + std::string(FrameSeparator()) + "1080";
  t.elapsedMs = 5000;
  t.keyFrame = Bytes(5000, 7);
  t.keyFrame[10] = 1;
  return t;
}

// A payload compressed by hand: pieces between zlib flushes of the given kind.
inline Bytes FileWithFlushes(const std::vector<Bytes>& pieces, int flush) {
  Bytes payload;
  for (const Bytes& p : pieces) payload.insert(payload.end(), p.begin(), p.end());
  Bytes file = kPlayer;
  Append(file, ContainerSeparator());
  PutU32(file, kCompressedBlockMagic);
  PutU32(file, static_cast<std::uint32_t>(payload.size()));
  z_stream zs{};
  deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  Bytes out(payload.size() * 2 + 1024);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    zs.next_in = const_cast<Bytef*>(pieces[i].data());
    zs.avail_in = static_cast<uInt>(pieces[i].size());
    deflate(&zs, i + 1 == pieces.size() ? Z_FINISH : flush);
  }
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  file.insert(file.end(), out.begin(), out.end());
  return file;
}

// Fields 2 to 6 of the payload, each behind its FieldSeparator.
inline Bytes TrailerBytes(const RecordingTrailer& t) {
  Bytes b;
  const std::string_view f = FieldSeparator();
  Append(b, f);
  PutI32(b, t.intervalMs);
  Append(b, f);
  Append(b, t.playerTitle);
  Append(b, f);
  Append(b, t.screenSizeText);
  Append(b, f);
  PutI32(b, t.elapsedMs);
  Append(b, f);
  const Bytes key = Compress(t.keyFrame);
  b.insert(b.end(), key.begin(), key.end());
  Append(b, f);
  return b;
}

struct Streamed {
  std::vector<Bytes> frames;
  FrameCursor::Step last = FrameCursor::Step::Frame;
};
// The cursor's frames up to its first other answer, at most `limit`.
inline Streamed Drain(FrameCursor& cursor, std::size_t limit = 1000000) {
  Streamed s;
  ByteSpan f;
  while (s.frames.size() < limit && (s.last = cursor.Next(f)) == FrameCursor::Step::Frame)
    s.frames.push_back(f.ToBytes());
  return s;
}

// Bytes that can only be read, never seen in place: the stream then reads
// through its buffers and scans in chunks.
class ReadOnlySource final : public ByteSource {
 public:
  explicit ReadOnlySource(const Bytes& b) : span_(b.data(), b.size()) {}
  std::uint64_t Size() const override { return span_.Size(); }
  std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    return span_.Read(offset, out, n);
  }

 private:
  SpanSource span_;
};

// Opens `file` in place or through reads only.
struct Opened {
  explicit Opened(const Bytes& file, bool inPlace, const StreamLimits& limits = {}) : reads(file) {
    error = inPlace ? stream.Open(file.data(), file.size(), {}, limits) : stream.Open(reads, {}, limits);
  }
  ReadOnlySource reads;
  RecordingStream stream;
  LoadError error;
};

// The stream gives LoadRecording's answer: at open, or after an open at the
// flush point, from Index(); and for a valid file the same fields and frames.
inline void ExpectAsLoadRecording(const Bytes& file, const std::string& what, const StreamLimits& limits = {}) {
  const LoadResult expected = LoadRecording(file.data(), file.size());
  for (bool inPlace : {true, false}) {
    const std::string name = what + (inPlace ? " (in memory)" : " (read)");
    Opened o(file, inPlace, limits);
    const RecordingStream& stream = o.stream;
    const LoadError opened = o.error;
    EXPECT_EQ(opened, stream.error()) << name;
    RecordingIndex index;
    const PayloadPassResult whole = stream.Index(index);
    if (stream.checkedWhole() || opened != LoadError::None) {
      EXPECT_EQ(opened, expected.error) << name;
      EXPECT_EQ(stream.pieces(), expected.pieces) << name;
    }
    EXPECT_EQ(whole.error, expected.error) << name;
    EXPECT_EQ(whole.pieces, expected.pieces) << name;
    if (expected.error != LoadError::None) continue;
    ASSERT_EQ(opened, LoadError::None) << name;
    const RecordingInfo& info = stream.info();
    EXPECT_EQ(info.intervalMs, expected.recording.intervalMs) << name;
    EXPECT_EQ(info.title, expected.recording.title) << name;
    EXPECT_EQ(info.width, expected.recording.width) << name;
    EXPECT_EQ(info.height, expected.recording.height) << name;
    EXPECT_EQ(info.durationMs, expected.recording.durationMs) << name;
    EXPECT_EQ(info.keyFrame, expected.recording.keyFrame) << name;
    EXPECT_EQ(index.frameCount, expected.recording.frames.size()) << name;
    FrameCursor cursor(stream);
    const Streamed s = Drain(cursor);
    EXPECT_EQ(s.last, FrameCursor::Step::End) << name;
    EXPECT_EQ(s.frames, expected.recording.frames) << name;
  }
}

class RecordingStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("korv_recstream_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A recording from BuildRecordingFile; flushSpacing 0: none, as older writers wrote.
  Bytes Build(const Bytes& stream, const RecordingTrailer& trailer, std::uint64_t flushSpacing = 0) {
    const std::filesystem::path path = dir_ / "rec.exe";
    WriteWholeFile(path, stream, WriteSync::Cache);
    BuildFileHooks hooks;
    hooks.flushSpacing = flushSpacing;
    hooks.flushPoints = flushSpacing != 0;
    EXPECT_TRUE(BuildRecordingFile(path, kPlayer, trailer, &hooks));
    EXPECT_TRUE(CheckRecordingFile(path).Valid());
    Bytes file;
    ReadWholeFile(path, file);
    return file;
  }

  std::filesystem::path dir_;
};

}  // namespace korv::test
