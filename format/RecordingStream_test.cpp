/*
 * Checks that playing a recording piece by piece gives what LoadRecording gives when it reads the
 * whole file. Helpers make frames, a trailer and whole files, either through BuildRecordingFile or
 * by hand with zlib where a test needs flushes or damage the builder would not write.
 * ExpectAsLoadRecording then opens the bytes both in memory and through reads only, runs Index(),
 * and compares errors, piece counts, fields and the frames drained from a FrameCursor. The
 * remaining tests cover progress, seeks with and without an index, damage and memory limits.
 * Random data comes from fixed seeds, so a failure repeats.
 */
#include "format/RecordingStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "base/FileIo.h"
#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "format/FileByteSource.h"
#include "format/FrameCursor.h"
#include "format/RecordingIndex.h"
#include "format/Separators.h"

namespace korv {
namespace {
namespace fs = std::filesystem;

const Bytes kPlayer = ToBytes("MZ a stand-in player image");

void Append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// Frames of varied lengths, some empty, with '(' and separator-like
// prefixes inside so that the scan has something to reject.
std::vector<Bytes> SomeFrames(std::size_t count, std::size_t maxLength, unsigned seed) {
  // The seed alone decides the frames, as mt19937 gives the same sequence on every platform; a
  // test can compare against its own list later.
  std::mt19937 rng(seed);
  std::vector<Bytes> frames;
  for (std::size_t i = 0; i < count; ++i) {
    // About one frame in seven is empty on purpose; the others have 0 to maxLength - 1 bytes, so
    // maxLength must not be 0.
    Bytes f(rng() % 7 == 0 ? 0 : rng() % maxLength);
    // Roughly one byte in four is random, the rest come in runs of 16 equal values: in frame 2,
    // bytes 32 to 47 are 32 / 16 + 2 = 4. The data thus compresses, but not down to nothing.
    for (std::size_t k = 0; k < f.size(); ++k) f[k] = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : k / 16 + i);
    // The append adds 9 bytes, so a frame can end up longer than maxLength, and one of 32 bytes
    // passes the next test with 41.
    if (f.size() > 20) Append(f, "(*^__^*) ");
    // The middle lies in front of the appended text, which stays intact: with 41 bytes this writes
    // index 20, while the text starts at 32.
    if (f.size() > 40) f[f.size() / 2] = '(';
    frames.push_back(f);
  }
  return frames;
}

// Each frame is followed by its separator, the last one too, so an empty list gives an empty
// stream and not one empty frame.
Bytes StreamOf(const std::vector<Bytes>& frames) {
  Bytes s;
  for (const Bytes& f : frames) {
    s.insert(s.end(), f.begin(), f.end());
    Append(s, FrameSeparator());
  }
  return s;
}

RecordingTrailer Trailer(const char* title = "正在播放") {
  RecordingTrailer t;
  t.intervalMs = 100;
  t.playerTitle = Utf8ToGbk(title);
  // Field 4 is one text whose two items are split by the frame separator, not the field separator:
  // 1920 becomes the width and 1080 the height.
  t.screenSizeText = "1920" + std::string(FrameSeparator()) + "1080";
  t.elapsedMs = 5000;
  // The length of 5000 matters to StaysWithinItsLimits, which sets a key frame limit of 4000 to go
  // below it.
  t.keyFrame = Bytes(5000, 7);
  t.keyFrame[10] = 1;
  return t;
}

// A payload compressed by hand: pieces between zlib flushes of the given kind.
Bytes FileWithFlushes(const std::vector<Bytes>& pieces, int flush) {
  // The payload is joined only to get its length for the header; the compressor is fed the pieces
  // themselves, so that a flush falls exactly between two of them.
  Bytes payload;
  for (const Bytes& p : pieces) payload.insert(payload.end(), p.begin(), p.end());
  Bytes file = kPlayer;
  Append(file, ContainerSeparator());
  PutU32(file, kCompressedBlockMagic);
  // The header holds the uncompressed length. With the magic it makes 8 bytes, and the zlib stream
  // starts right after them.
  PutU32(file, static_cast<std::uint32_t>(payload.size()));
  z_stream zs{};
  deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  // There is one deflate call per piece and no loop for a full buffer, so the output must have
  // room for everything, including the bytes each flush adds.
  Bytes out(payload.size() * 2 + 1024);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // zlib declares next_in without const by default, though deflate only reads from it.
    zs.next_in = const_cast<Bytef*>(pieces[i].data());
    zs.avail_in = static_cast<uInt>(pieces[i].size());
    // Z_FULL_FLUSH makes deflate forget its history, so inflating can start afresh at that point;
    // Z_SYNC_FLUSH ends at a byte boundary too but lets later data refer back. The last piece must
    // use Z_FINISH, which writes the end of the stream and its checksum.
    deflate(&zs, i + 1 == pieces.size() ? Z_FINISH : flush);
  }
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  file.insert(file.end(), out.begin(), out.end());
  return file;
}

Bytes TrailerBytes(const RecordingTrailer& t) {
  // The first separator ends field 1, the frames, so these bytes go straight after a frame stream.
  // Another follows each of fields 2 to 6, six in all.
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
  // The key frame is a compressed block of its own inside the payload, so it is compressed twice
  // in the finished file.
  const Bytes key = Compress(t.keyFrame);
  b.insert(b.end(), key.begin(), key.end());
  Append(b, f);
  return b;
}

// The frames a cursor gave, and the step that stopped it. If last is still Frame, the limit was
// reached before the cursor ended.
struct Streamed {
  std::vector<Bytes> frames;
  FrameCursor::Step last = FrameCursor::Step::Frame;
};
Streamed Drain(FrameCursor& cursor, std::size_t limit = 1000000) {
  Streamed s;
  ByteSpan f;
  // The limit is tested before Next() is called, so reaching it leaves last at Frame. Each span is
  // copied at once, so the result does not depend on how long the cursor keeps those bytes.
  while (s.frames.size() < limit && (s.last = cursor.Next(f)) == FrameCursor::Step::Frame)
    s.frames.push_back(f.ToBytes());
  return s;
}

// Bytes that can only be read, never seen in place: the stream then reads
// through its buffers and scans in chunks.
class ReadOnlySource final : public ByteSource {
 public:
  // Receives only the pointer and length of b; the tests keep b alive for as long as the source is
  // read.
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
  // Declared before the stream so that it is destroyed after it: the stream keeps a pointer to its
  // source, which has to outlive it.
  ReadOnlySource reads;
  RecordingStream stream;
  LoadError error;
};

// The stream gives LoadRecording's answer: at open, or after an open at the
// flush point, from Index(); and for a valid file the same fields and frames.
void ExpectAsLoadRecording(const Bytes& file, const std::string& what, const StreamLimits& limits = {}) {
  // LoadRecording is the measure for everything below; no expected error is written down by hand.
  const LoadResult expected = LoadRecording(file.data(), file.size());
  for (bool inPlace : {true, false}) {
    const std::string name = what + (inPlace ? " (in memory)" : " (read)");
    Opened o(file, inPlace, limits);
    const RecordingStream& stream = o.stream;
    const LoadError opened = o.error;
    EXPECT_EQ(opened, stream.error()) << name;
    RecordingIndex index;
    // Index() is called even when the open failed, and must then report the same error and count.
    const PayloadPassResult whole = stream.Index(index);
    // After an open at the flush point, None only means that the part read was good, so the open's
    // own answer is compared only when it checked everything or failed. The answer of Index() is
    // compared in every case.
    if (stream.checkedWhole() || opened != LoadError::None) {
      EXPECT_EQ(opened, expected.error) << name;
      EXPECT_EQ(stream.pieces(), expected.pieces) << name;
    }
    EXPECT_EQ(whole.error, expected.error) << name;
    EXPECT_EQ(whole.pieces, expected.pieces) << name;
    // An invalid file has no fields or frames to compare.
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
    // The cursor gets no index here, so this is a plain read from the first frame to the end.
    FrameCursor cursor(stream);
    const Streamed s = Drain(cursor);
    EXPECT_EQ(s.last, FrameCursor::Step::End) << name;
    EXPECT_EQ(s.frames, expected.recording.frames) << name;
  }
}

class RecordingStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps tests of one run out of each other's directory; removing it first
    // clears what a broken run may have left.
    dir_ = fs::temp_directory_path() /
           ("korv_recstream_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A recording from BuildRecordingFile; flushSpacing 0: none, as older writers wrote.
  Bytes Build(const Bytes& stream, const RecordingTrailer& trailer, std::uint64_t flushSpacing = 0) {
    const fs::path path = dir_ / "rec.exe";
    // BuildRecordingFile works on the path itself: the frame stream is written there first and the
    // finished recording replaces it. The file stays on disk, and PlaysAFileReadInPlace opens it
    // there.
    WriteWholeFile(path, stream, WriteSync::Cache);
    BuildFileHooks hooks;
    hooks.flushSpacing = flushSpacing;
    hooks.flushPoints = flushSpacing != 0;
    // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_TRUE(BuildRecordingFile(path, kPlayer, trailer, &hooks));
    EXPECT_TRUE(CheckRecordingFile(path).Valid());
    Bytes file;
    ReadWholeFile(path, file);
    return file;
  }

  fs::path dir_;
};

TEST_F(RecordingStreamTest, GivesLoadRecordingsFieldsAndFrames) {
  const std::vector<Bytes> frames = SomeFrames(300, 3000, 1);
  Bytes unended = StreamOf(frames);
  // These bytes have no separator after them, and both readers must agree on what becomes of such
  // a last frame.
  Append(unended, "a last frame without its separator");
  const struct {
    const char* name;
    Bytes stream;
    const char* title;
    std::uint64_t flushSpacing;
    // Whether the open is expected to leave the full check to Index(); in this table that goes
    // with a nonzero flushSpacing.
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
    // Declared before the stream, which reads from it, and inside the loop, so that it is gone
    // before Build writes the same path again.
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
    // The drain left the cursor at the end, so this goes backward. Seek stops in front of frame
    // 321, and the next call to Next() returns it.
    ASSERT_EQ(cursor.Seek(321), FrameCursor::Step::Frame);
    ByteSpan f;
    ASSERT_EQ(cursor.Next(f), FrameCursor::Step::Frame);
    EXPECT_EQ(f.ToBytes(), frames[321]);
  }
  FileByteSource missing;
  EXPECT_FALSE(missing.Open(dir_ / "no such file.exe"));
  RecordingStream stream;
  // A source whose own open failed may still be passed in; it must be refused as a file with no
  // pieces.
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
    // Equal neighbours pass, so a percentage may be reported twice but may not go back.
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
  // Joins the fields with separators. Six fields give six separators by default and five without
  // the ending one, which lets the cases below vary the count at its edge.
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
    // An even length makes the half exact. A length of 97 would be stored as 48, and twice that is
    // 96, one byte short of the end.
    if (p.size() % 2) p.push_back('x');
    Bytes b = Compress(p);
    // The length stands 4 bytes into the block, after the magic.
    StoreU32(b.data() + 4, static_cast<std::uint32_t>(p.size() / 2));
    // A zlib stream ends with its Adler-32 checksum, so this breaks the checksum and leaves the
    // compressed data as it was.
    if (breakChecksum) b.back() ^= 1;
    return b;
  };
  // The extra character makes the length even: 7 + 5 characters and six separators of equal
  // length, so the half stored below is exact.
  Bytes sixAndMore = payload({"frames!", "i", "t", "s", "e", "k"});
  const std::size_t sixLength = sixAndMore.size();
  Append(sixAndMore, "more bytes that are cut off");
  Bytes cutAtSix = Compress(sixAndMore);
  StoreU32(cutAtSix.data() + 4, static_cast<std::uint32_t>(sixLength / 2));
  Bytes badAdler = six;
  badAdler.back() ^= 1;
  Bytes wrongMagic = six;
  wrongMagic[0] ^= 1;
  // The number in a failure message is the position in this list from 0: case 5 is the plain
  // file(six). Several cases differ in one detail only, such as a third container piece that holds
  // a byte or is empty.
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
  // Leaves out the separator that opens the trailer. It is passed as a piece of its own below,
  // which puts a flush directly in front of field 2.
  const Bytes tail(trailer.begin() + 14, trailer.end());
  Bytes withField = frames;
  // One more field separator among the frames gives the payload a field too many. The quick open
  // does not notice, as it takes fields 2 to 6 from behind the flush point.
  withField.insert(withField.begin() + 500, FieldSeparator().begin(), FieldSeparator().end());
  const Bytes good = FileWithFlushes({frames, ToBytes(FieldSeparator()), tail}, Z_FULL_FLUSH);
  const Bytes sevenFields = FileWithFlushes({withField, ToBytes(FieldSeparator()), tail}, Z_FULL_FLUSH);
  Bytes badAdler = good;
  badAdler.back() ^= 1;
  // A reserved block type right after the first flush marker.
  Bytes damagedFrames = good;
  // Every zlib flush of this kind ends with an empty stored block, whose length 0 and its
  // complement are these four bytes.
  const Bytes marker = {0x00, 0x00, 0xFF, 0xFF};
  const auto at = std::search(damagedFrames.begin(), damagedFrames.end(), marker.begin(), marker.end());
  ASSERT_NE(at, damagedFrames.end());
  // The lowest three bits of 0x07 are all set: last block, and block type 3, which deflate
  // reserves. Inflating the frames must fail here, while the fields behind a later flush stay
  // readable.
  at[4] = 0x07;
  // Noise is stored as it is, and with it a ContainerSeparator in a frame:
  // the file then splits into three pieces.
  std::mt19937 rng(11);
  Bytes noise(70000);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(rng());
  std::copy(ContainerSeparator().begin(), ContainerSeparator().end(), noise.begin() + 30000);
  Append(noise, FrameSeparator());
  const Bytes thirdPiece = FileWithFlushes({frames, noise, ToBytes(FieldSeparator()), tail}, Z_FULL_FLUSH);
  // Guards the setup: if deflate had packed the noise, the separator would not show in the file
  // and the count would be 2.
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
  // The damage is met only when the frames are inflated, so it comes out as a step of the cursor
  // and not as an error of the open.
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
      // Damage starts 14 bytes behind the player image, so the image stays whole.
      const std::size_t head = kPlayer.size() + 14;
      if (round % 3 == 0) {
        file.resize(head + rng() % (file.size() - head));
      } else {
        // Flips one to four bytes: round 7 gives 1 + 7 % 4 = 4. The mask is 1 to 255 and never 0,
        // so each flip changes its byte.
        for (int k = 0; k < 1 + round % 4; ++k)
          file[head + rng() % (file.size() - head)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      }
      ExpectAsLoadRecording(file, "round " + std::to_string(round));
      RecordingStream s;
      if (s.Open(file.data(), file.size()) != LoadError::None) continue;
      FrameCursor cursor(s);
      // The limit is far above the 60 frames written, so a last step of Frame would mean a cursor
      // that does not end. End and Error are both accepted.
      EXPECT_NE(Drain(cursor, 10000).last, FrameCursor::Step::Frame) << round;
    }
  }
}

// Seeks through checkpoints, in both directions, give the frames of a
// sequential read; so does a replay.
TEST_F(RecordingStreamTest, SeeksGiveTheSequentialFrames) {
  const std::vector<Bytes> frames = SomeFrames(3000, 700, 6);
  StreamLimits limits;
  // Small enough for the more than ten checkpoints asked for below, so that seeks really start
  // from different ones.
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
      // Null after an open at the flush point; the index is then built into the local one, which
      // has to live as long as the cursor uses it.
      const RecordingIndex* index = stream.index();
      if (!index) {
        ASSERT_EQ(stream.Index(built).error, LoadError::None);
        index = &built;
      }
      ASSERT_EQ(index->frameCount, frames.size());
      ASSERT_GT(index->checkpoints.size(), 10u) << c.name;
      // A window is the earlier output that later data may refer back to. Where the history was
      // reset there is nothing to keep.
      for (const RecordingCheckpoint& k : index->checkpoints) EXPECT_EQ(k.point.window.empty(), !c.windows) << c.name;

      FrameCursor cursor(stream);
      cursor.SetIndex(index);
      std::mt19937 rng(3);
      // Covers both ends and short and long ways in each direction. Up to three frames are read
      // after each seek, so going from 1500 to 1501 is a step back, from position 1503.
      std::vector<std::size_t> targets = {1500, 300, 0, 2999, 2998, 1, 1500, 1501};
      for (int i = 0; i < 30; ++i) targets.push_back(rng() % frames.size());
      for (std::size_t n : targets) {
        ASSERT_EQ(cursor.Seek(n), FrameCursor::Step::Frame) << c.name << " to " << n;
        EXPECT_EQ(cursor.Position(), n);
        // The bound keeps reads near the end inside the recording: after a seek to 2999 only one
        // frame is left.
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
      // The drain left the cursor at the end, so this is a backward seek with no checkpoint to
      // start from.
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
  // The trailer goes in as one piece with its leading separator, so no flush stands directly
  // before field 2 and the open has to pass over the whole payload.
  pieces.push_back(TrailerBytes(Trailer()));
  const Bytes file = FileWithFlushes(pieces, Z_SYNC_FLUSH);
  StreamLimits limits;
  // One repeat of the frames is also the distance between flushes, so checkpoints can fall at
  // flush points.
  limits.checkpointSpacing = StreamOf(once).size();
  RecordingStream stream;
  ASSERT_EQ(stream.Open(file.data(), file.size(), {}, limits), LoadError::None);
  ASSERT_TRUE(stream.checkedWhole());
  const RecordingIndex& index = *stream.index();
  ASSERT_GE(index.checkpoints.size(), 5u);
  for (const RecordingCheckpoint& k : index.checkpoints) EXPECT_FALSE(k.point.window.empty());
  FrameCursor cursor(stream);
  // There are 12 * 40 = 480 frames, so 479 is the last one. The order goes back, forward and back
  // again.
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
  // Without flush points a checkpoint needs a window, up to 32 KiB in deflate. Six full ones take
  // 192 of these 200 KiB, far fewer than a spacing of 4096 asks for.
  limits.maxCheckpointBytes = 200 * 1024;
  RecordingStream stream;
  ASSERT_EQ(stream.Open(file.data(), file.size(), {}, limits), LoadError::None);
  // Thinned to the budget, still spread over the whole recording.
  EXPECT_LE(stream.index()->MemoryBytes(), limits.maxCheckpointBytes);
  ASSERT_GE(stream.index()->checkpoints.size(), 2u);
  // Thinning must not simply keep the first checkpoints, or seeks into the second half would
  // inflate most of the recording.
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
  // The stream is opened again with other limits; the earlier cursor is not used after this, and
  // reading goes on with a new one.
  ASSERT_EQ(stream.Open(file.data(), file.size(), {}, limits), LoadError::None);
  FrameCursor strict(stream);
  const Streamed s = Drain(strict);
  EXPECT_EQ(s.last, FrameCursor::Step::Error);
  // Makes sure the next line's index exists. If 12 frames came out, frames[12] is the one that
  // stopped the cursor and must be over the limit.
  ASSERT_LT(s.frames.size(), frames.size());
  EXPECT_GT(frames[s.frames.size()].size(), 3000u);
  EXPECT_EQ(s.frames,
            std::vector<Bytes>(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(s.frames.size())));

  // A key frame beyond maxKeyFrameBytes is taken as a lack of memory.
  limits = StreamLimits{};
  // Starting again from default limits leaves the key frame limit as the only tight one; the
  // trailer's key frame has 5000 bytes.
  limits.maxKeyFrameBytes = 4000;
  EXPECT_EQ(stream.Open(file.data(), file.size(), {}, limits), LoadError::PayloadPieces);
  EXPECT_EQ(stream.pieces(), 0u);
}

}  // namespace
}  // namespace korv
