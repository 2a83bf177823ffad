#include "format/RecordingStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "format/CompressedBlock.h"
#include "format/FileByteSource.h"
#include "format/FrameCursor.h"
#include "format/RecordingIndex.h"
#include "format/Separators.h"
#include "format/tests/RecordingStreamTest.h"

namespace korv {
namespace {

using namespace korv::test;

TEST_F(RecordingStreamTest, GivesLoadRecordingsFieldsAndFrames) {
  const std::vector<Bytes> frames = SomeFrames(300, 3000, 1);
  Bytes unended = StreamOf(frames);
  Append(unended, "a last frame without its separator");
  const struct {
    const char* name;
    Bytes stream;
    const char* title;
    std::uint64_t flushSpacing;
    bool atFlushPoint;
  } cases[] = {
      {"no frames", {}, "正在播放", 0, false},
      {"no frames, empty title", {}, "", 0, false},
      {"frames, no flush points", StreamOf(frames), "正在播放", 0, false},
      {"frames, flush points", StreamOf(frames), "正在播放", 4096, true},
      {"empty title, flush points", StreamOf(frames), "", 4096, true},
      {"a flush point every few bytes", StreamOf(frames), "t", 37, true},
      {"unended last frame", unended, "t", 5000, true},
      {"large frames", StreamOf(SomeFrames(12, 400000, 2)), "t", 65536, true},
  };
  for (const auto& c : cases) {
    const Bytes file = Build(c.stream, Trailer(c.title), c.flushSpacing);
    RecordingStream stream;
    ASSERT_EQ(stream.Open(file.data(), file.size()), LoadError::None) << c.name;
    EXPECT_EQ(stream.checkedWhole(), !c.atFlushPoint) << c.name;
    ExpectAsLoadRecording(file, c.name);
  }
}

// The player reads its own file in place: the same as reading it whole.
TEST_F(RecordingStreamTest, PlaysAFileReadInPlace) {
  const std::vector<Bytes> frames = SomeFrames(500, 6000, 12);
  for (std::uint64_t spacing : {std::uint64_t{0}, std::uint64_t{50000}}) {
    const Bytes bytes = Build(StreamOf(frames), Trailer(), spacing);
    FileByteSource file;
    ASSERT_TRUE(file.Open(dir_ / "rec.exe"));
    EXPECT_EQ(file.Size(), bytes.size());
    RecordingStream stream;
    ASSERT_EQ(stream.Open(file), LoadError::None);
    EXPECT_EQ(stream.checkedWhole(), spacing == 0);
    RecordingIndex index;
    ASSERT_EQ(stream.Index(index).error, LoadError::None);
    EXPECT_EQ(stream.info().keyFrame, Trailer().keyFrame);
    FrameCursor cursor(stream);
    EXPECT_EQ(Drain(cursor).frames, frames);
    cursor.SetIndex(&index);
    ASSERT_EQ(cursor.Seek(321), FrameCursor::Step::Frame);
    ByteSpan f;
    ASSERT_EQ(cursor.Next(f), FrameCursor::Step::Frame);
    EXPECT_EQ(f.ToBytes(), frames[321]);
  }
  FileByteSource missing;
  EXPECT_FALSE(missing.Open(dir_ / "no such file.exe"));
  RecordingStream stream;
  EXPECT_EQ(stream.Open(missing), LoadError::ContainerPieces);
  EXPECT_EQ(stream.pieces(), 0u);
}

TEST_F(RecordingStreamTest, OpenReportsProgressToTheEnd) {
  const Bytes stream = StreamOf(SomeFrames(400, 5000, 3));
  for (std::uint64_t spacing : {std::uint64_t{0}, std::uint64_t{8192}}) {
    const Bytes file = Build(stream, Trailer(), spacing);
    std::vector<std::size_t> seen;
    RecordingStream s;
    ASSERT_EQ(s.Open(file.data(), file.size(),
                     [&](std::size_t i, std::size_t n) {
                       EXPECT_EQ(n, 100u);
                       seen.push_back(i);
                     }),
              LoadError::None);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100u);
    // The full pass shows its way; the flush point needs none.
    EXPECT_EQ(seen.size() > 1, spacing == 0);
  }
}

TEST(RecordingStream, FailsAsLoadRecording) {
  const std::string_view c = ContainerSeparator();
  const std::string_view f = FieldSeparator();
  auto file = [&](const Bytes& block) {
    Bytes b = ToBytes("MZ");
    Append(b, c);
    b.insert(b.end(), block.begin(), block.end());
    return b;
  };
  auto payload = [&](std::initializer_list<std::string_view> fields, bool endWithSeparator = true) {
    Bytes p;
    std::size_t i = 0;
    for (std::string_view x : fields) {
      Append(p, x);
      if (++i < fields.size() || endWithSeparator) Append(p, f);
    }
    return p;
  };
  const Bytes six = Compress(payload({"frames", "i", "t", "s", "e", "k"}));
  // Declared as half its length, so that the output is cut right at its end
  // (before the checksum is looked at), or before bytes after the last field.
  auto halfDeclared = [&](Bytes p, bool breakChecksum) {
    if (p.size() % 2) p.push_back('x');
    Bytes b = Compress(p);
    StoreU32(b.data() + 4, static_cast<std::uint32_t>(p.size() / 2));
    if (breakChecksum) b.back() ^= 1;
    return b;
  };
  Bytes sixAndMore = payload({"frames!", "i", "t", "s", "e", "k"});
  const std::size_t sixLength = sixAndMore.size();
  Append(sixAndMore, "more bytes that are cut off");
  Bytes cutAtSix = Compress(sixAndMore);
  StoreU32(cutAtSix.data() + 4, static_cast<std::uint32_t>(sixLength / 2));
  Bytes badAdler = six;
  badAdler.back() ^= 1;
  Bytes wrongMagic = six;
  wrongMagic[0] ^= 1;
  const Bytes cases[] = {
      {},
      ToBytes("MZ just a player"),
      file({}),
      [&] {
        Bytes b = file(six);
        Append(b, c);
        Append(b, "x");
        return b;
      }(),
      [&] {
        Bytes b = file(six);
        Append(b, c);
        return b;
      }(),
      file(six),
      file(wrongMagic),
      file(badAdler),
      file(Bytes(six.begin(), six.end() - 5)),
      file(Compress(payload({"a", "b", "c", "d", "e"}))),
      file(Compress(payload({"a", "b", "c", "d", "e", "k", "x"}, false))),
      file(Compress(payload({"a", "b", "c", "d", "e", "k"}, false))),
      file(Compress(Bytes{})),
      file(halfDeclared(payload({"frames", "i", "t", "s", "e", "k"}), true)),
      file(halfDeclared(payload({"frames", "i", "t", "s", "e", "k"}), false)),
      file(cutAtSix),
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) ExpectAsLoadRecording(cases[k], "case " + std::to_string(k));
}

// What the quick open does not read shows in Index(), as LoadRecording
// would report it; the cursor stops at damage in the frames.
TEST(RecordingStream, IndexFindsWhatTheFlushPointOpenSkips) {
  const RecordingTrailer t = Trailer();
  const Bytes frames = StreamOf(SomeFrames(200, 2000, 4));
  const Bytes trailer = TrailerBytes(t);
  const Bytes tail(trailer.begin() + 14, trailer.end());
  Bytes withField = frames;
  withField.insert(withField.begin() + 500, FieldSeparator().begin(), FieldSeparator().end());
  const Bytes good = FileWithFlushes({frames, ToBytes(FieldSeparator()), tail}, Z_FULL_FLUSH);
  const Bytes sevenFields = FileWithFlushes({withField, ToBytes(FieldSeparator()), tail}, Z_FULL_FLUSH);
  Bytes badAdler = good;
  badAdler.back() ^= 1;
  // A reserved block type right after the first flush marker.
  Bytes damagedFrames = good;
  const Bytes marker = {0x00, 0x00, 0xFF, 0xFF};
  const auto at = std::search(damagedFrames.begin(), damagedFrames.end(), marker.begin(), marker.end());
  ASSERT_NE(at, damagedFrames.end());
  at[4] = 0x07;
  // Noise is stored as it is, and with it a ContainerSeparator in a frame:
  // the file then splits into three pieces.
  std::mt19937 rng(11);
  Bytes noise(70000);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(rng());
  std::copy(ContainerSeparator().begin(), ContainerSeparator().end(), noise.begin() + 30000);
  Append(noise, FrameSeparator());
  const Bytes thirdPiece = FileWithFlushes({frames, noise, ToBytes(FieldSeparator()), tail}, Z_FULL_FLUSH);
  ASSERT_EQ(CountPieces(thirdPiece.data(), thirdPiece.size(), ContainerSeparator()), 3u);
  const Bytes* files[] = {&good, &sevenFields, &badAdler, &damagedFrames, &thirdPiece};
  for (std::size_t k = 0; k < std::size(files); ++k) {
    RecordingStream stream;
    ASSERT_EQ(stream.Open(files[k]->data(), files[k]->size()), LoadError::None) << k;
    EXPECT_FALSE(stream.checkedWhole()) << k;
    EXPECT_EQ(stream.info().keyFrame, t.keyFrame) << k;
    ExpectAsLoadRecording(*files[k], "file " + std::to_string(k));
  }
  RecordingStream stream;
  ASSERT_EQ(stream.Open(damagedFrames.data(), damagedFrames.size()), LoadError::None);
  FrameCursor cursor(stream);
  EXPECT_EQ(Drain(cursor).last, FrameCursor::Step::Error);
}

// Bytes flipped or cut anywhere: the same answer as LoadRecording, and a
// cursor that ends.
TEST_F(RecordingStreamTest, DamagedFilesFailCleanly) {
  const Bytes stream = StreamOf(SomeFrames(60, 1500, 5));
  const Bytes originals[] = {Build(stream, Trailer(), 0), Build(stream, Trailer(), 2000)};
  std::mt19937 rng(9);
  for (const Bytes& original : originals) {
    for (int round = 0; round < 150; ++round) {
      Bytes file = original;
      const std::size_t head = kPlayer.size() + 14;
      if (round % 3 == 0) {
        file.resize(head + rng() % (file.size() - head));
      } else {
        for (int k = 0; k < 1 + round % 4; ++k)
          file[head + rng() % (file.size() - head)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      }
      ExpectAsLoadRecording(file, "round " + std::to_string(round));
      RecordingStream s;
      if (s.Open(file.data(), file.size()) != LoadError::None) continue;
      FrameCursor cursor(s);
      EXPECT_NE(Drain(cursor, 10000).last, FrameCursor::Step::Frame) << round;
    }
  }
}

}  // namespace
}  // namespace korv
