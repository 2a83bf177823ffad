#include "format/RecordingFile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/FileIo.h"
#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "format/Separators.h"

namespace korv {
namespace {
namespace fs = std::filesystem;

// A plain literal among the parts is measured up to its first NUL, so bytes that contain NULs must
// come as a string_view with an explicit length.
Bytes Cat(std::initializer_list<std::string_view> parts) {
  Bytes out;
  for (std::string_view p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The view does not own the bytes. Passing a temporary, as in V(Compress(x)), works only within
// the same full expression, which is how the Cat calls use it.
std::string_view V(const Bytes& b) { return AsView(b); }

Bytes ReadAll(const fs::path& p) {
  Bytes b;
  ReadWholeFile(p, b);
  return b;
}
void WriteAll(const fs::path& p, const Bytes& b) { WriteWholeFile(p, b, WriteSync::Cache); }

const Bytes kPlayer = ToBytes("MZ\x90 a stand-in player image");

// The screen size is one field whose two items are parted by a FrameSeparator. That separator must
// not yield a frame, because frames are split in field 1 only. The key frame is given uncompressed
// here and stored compressed.
RecordingTrailer SampleTrailer() {
  RecordingTrailer t;
  t.intervalMs = 100;
  t.playerTitle = Utf8ToGbk("正在播放");
  t.screenSizeText = std::string(V(Cat({"1920", FrameSeparator(), "1080"})));
  t.elapsedMs = 5000;
  t.keyFrame = ToBytes("key frame record");
  return t;
}

class RecordingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name in the folder name keeps the tests of this fixture out of each other's files.
    dir_ = fs::temp_directory_path() / ("korv_recfile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that never reached TearDown left behind; a missing folder is no error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / u8"录像 1.exe";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_, path_;
};

// The stream of two frames: "AB" and an empty one.
Bytes TwoFrames() { return Cat({"AB", FrameSeparator(), FrameSeparator()}); }

TEST_F(RecordingFileTest, WritesPlayerSeparatorAndTheCompressedPayload) {
  WriteAll(path_, TwoFrames());
  const RecordingTrailer t = SampleTrailer();
  ASSERT_TRUE(BuildRecordingFile(path_, kPlayer, t));
  // The inner fs::path makes a copy, so += extends the copy and path_ keeps its value.
  EXPECT_FALSE(fs::exists(fs::path(path_) += ".korvtmp"));

  const Bytes file = ReadAll(path_);
  const Bytes head = Cat({V(kPlayer), ContainerSeparator()});
  // Must stop the test when it fails: the comparison and the iterator arithmetic below rely on the
  // file being longer than the head.
  ASSERT_GT(file.size(), head.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
  const Bytes block(file.begin() + static_cast<std::ptrdiff_t>(head.size()), file.end());

  // Interval 100, "正在播放" and 5000 ms are the bytes 64 00 00 00,
  // D5 FD D4 DA B2 A5 B7 C5 and 88 13 00 00.
  const std::string_view f = FieldSeparator();
  // Every field is ended by a separator, the sixth included; the empty rest after it does not
  // count as a seventh. The integers need the explicit length 4, since a plain literal would stop
  // at the first zero byte.
  const Bytes payload = Cat({V(TwoFrames()), f, std::string_view("\x64\0\0\0", 4), f,
                             "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5", f, t.screenSizeText, f,
                             std::string_view("\x88\x13\0\0", 4), f, V(Compress(t.keyFrame)), f});
  // A full flush before field 2 (00 00 FF FF) lets a reader start there.
  EXPECT_EQ(Decompress(block), payload);
  const Bytes marker = {0x00, 0x00, 0xFF, 0xFF};
  EXPECT_NE(std::search(block.begin(), block.end(), marker.begin(), marker.end()), block.end());
}

// With flush points the block differs, but inflates to the same payload.
TEST_F(RecordingFileTest, FlushPointsKeepThePayloadBytes) {
  Bytes stream;
  // Each round adds 300 bytes and a 14-byte separator, so the loop ends after 32 rounds with 10048
  // bytes.
  for (int i = 0; stream.size() < 10000; ++i) {
    for (int k = 0; k < 300; ++k) stream.push_back(static_cast<std::uint8_t>(k * i / 7));
    stream.insert(stream.end(), FrameSeparator().begin(), FrameSeparator().end());
  }
  const RecordingTrailer t = SampleTrailer();
  const std::string_view f = FieldSeparator();
  const Bytes payload = Cat({V(stream), f, std::string_view("\x64\0\0\0", 4), f, t.playerTitle, f, t.screenSizeText, f,
                             std::string_view("\x88\x13\0\0", 4), f, V(Compress(t.keyFrame)), f});
  for (std::uint64_t spacing : {std::uint64_t{1000}, std::uint64_t{4096}, std::uint64_t{stream.size()}}) {
    // The previous round's build replaced the stream with a finished file, so it has to be written
    // again.
    WriteAll(path_, stream);
    BuildFileHooks hooks;
    hooks.flushSpacing = spacing;
    ASSERT_TRUE(BuildRecordingFile(path_, kPlayer, t, &hooks));
    const Bytes file = ReadAll(path_);
    const std::size_t head = kPlayer.size() + ContainerSeparator().size();
    const Bytes block(file.begin() + static_cast<std::ptrdiff_t>(head), file.end());
    EXPECT_EQ(Decompress(block), payload) << spacing;
    EXPECT_NE(block, Compress(payload)) << spacing;
    // One marker per spacing inside the stream and one before field 2.
    const Bytes marker = {0x00, 0x00, 0xFF, 0xFF};
    std::size_t markers = 0;
    // Steps one byte past each hit before searching on; without that the same marker would be
    // found forever.
    for (auto it = block.begin(); (it = std::search(it, block.end(), marker.begin(), marker.end())) != block.end(); ++it)
      ++markers;
    // With 10048 bytes, spacing 1000 gives 10 + 1 = 11 markers and 4096 gives 2 + 1 = 3. A spacing
    // equal to the stream size gives 0 + 1: the subtracted one keeps a flush point from being
    // expected at the very end of the stream, next to the one before field 2.
    EXPECT_EQ(markers, (stream.size() - 1) / spacing + 1) << spacing;
  }
}

// As older writers wrote: the block is the one Compress gives over the whole
// payload, however the stream is read in pieces.
TEST_F(RecordingFileTest, WithoutFlushPointsTheBlockIsThePayloadCompressedWhole) {
  Bytes longStream;
  for (int i = 0; longStream.size() < 3000000; ++i) longStream.push_back(static_cast<std::uint8_t>(i * i / 13));
  const RecordingTrailer t = SampleTrailer();
  const std::string_view f = FieldSeparator();
  for (const Bytes& stream : {Bytes{}, TwoFrames(), longStream}) {
    WriteAll(path_, stream);
    BuildFileHooks hooks;
    hooks.flushPoints = false;
    ASSERT_TRUE(BuildRecordingFile(path_, kPlayer, t, &hooks));
    const Bytes payload = Cat({V(stream), f, std::string_view("\x64\0\0\0", 4), f, t.playerTitle, f,
                               t.screenSizeText, f, std::string_view("\x88\x13\0\0", 4), f, V(Compress(t.keyFrame)), f});
    EXPECT_EQ(ReadAll(path_), Cat({V(kPlayer), ContainerSeparator(), V(Compress(payload))})) << stream.size();
  }
}

TEST_F(RecordingFileTest, BuiltFilesPassTheValidityRuleAndLoad) {
  // An empty stream or title still counts as a field, because its separator ends it. So each case
  // has six payload pieces, whatever is empty.
  const struct {
    const char* name;
    Bytes stream;
    const char* title;
    std::size_t frames;
  } cases[] = {
      {"frames", TwoFrames(), "正在播放", 2},
      {"no frames", {}, "正在播放", 0},
      {"empty title", TwoFrames(), "", 2},
      {"nothing", {}, "", 0},
  };
  for (const auto& c : cases) {
    WriteAll(path_, c.stream);
    RecordingTrailer t = SampleTrailer();
    t.playerTitle = Utf8ToGbk(c.title);
    ASSERT_TRUE(BuildRecordingFile(path_, kPlayer, t)) << c.name;
    const RecordingCheck check = CheckRecordingFile(path_);
    EXPECT_EQ(check.containerPieces, 2u) << c.name;
    EXPECT_EQ(check.payloadPieces, 6u) << c.name;

    const Bytes file = ReadAll(path_);
    std::vector<std::size_t> progress;
    const LoadResult r = LoadRecording(file.data(), file.size(), [&](std::size_t i, std::size_t n) {
      EXPECT_EQ(n, 100u);
      progress.push_back(i);
    });
    ASSERT_EQ(r.error, LoadError::None) << c.name;
    EXPECT_EQ(r.recording.frames.size(), c.frames) << c.name;
    // Percent of the payload, rising, ending at 100.
    ASSERT_FALSE(progress.empty()) << c.name;
    // Equal neighbours are allowed: the scan may already have reported 100 when LoadRecording
    // reports it once more at the end.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << c.name;
    EXPECT_EQ(progress.back(), 100u) << c.name;
    EXPECT_EQ(r.recording.intervalMs, 100);
    EXPECT_EQ(r.recording.title, t.playerTitle);
    EXPECT_EQ(r.recording.width, 1920);
    EXPECT_EQ(r.recording.height, 1080);
    EXPECT_EQ(r.recording.durationMs, 5000);
    EXPECT_EQ(r.recording.keyFrame, t.keyFrame);
  }
}

// Two separators in a row enclose an empty frame, which counts. The bytes after the last separator
// form a frame only when there are some, so "tail" is the fourth frame here while TwoFrames() has
// no third.
TEST_F(RecordingFileTest, LoadSplitsFramesAtTheFrameSeparator) {
  WriteAll(path_, Cat({"one", FrameSeparator(), FrameSeparator(), "three", FrameSeparator(), "tail"}));
  ASSERT_TRUE(BuildRecordingFile(path_, kPlayer, SampleTrailer()));
  const Bytes file = ReadAll(path_);
  const LoadResult r = LoadRecording(file.data(), file.size());
  ASSERT_EQ(r.error, LoadError::None);
  const std::vector<Bytes> expected = {ToBytes("one"), {}, ToBytes("three"), ToBytes("tail")};
  EXPECT_EQ(r.recording.frames, expected);
}

// The scanner is fed whatever piece of output the inflater has ready, so a frame or a separator
// may be divided between two calls. The frames here run from 7 to 500007 bytes.
TEST_F(RecordingFileTest, LoadsLargeFramesAcrossInflateChunks) {
  Bytes stream;
  std::vector<Bytes> expected;
  for (int i = 0; i < 6; ++i) {
    Bytes frame(static_cast<std::size_t>(100000 * i + 7));
    for (std::size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<std::uint8_t>(k * 31 + i);
    stream.insert(stream.end(), frame.begin(), frame.end());
    stream.insert(stream.end(), FrameSeparator().begin(), FrameSeparator().end());
    expected.push_back(frame);
  }
  WriteAll(path_, stream);
  ASSERT_TRUE(BuildRecordingFile(path_, kPlayer, SampleTrailer()));
  const Bytes file = ReadAll(path_);
  const LoadResult r = LoadRecording(file.data(), file.size());
  ASSERT_EQ(r.error, LoadError::None);
  EXPECT_EQ(r.recording.frames, expected);
}

// The fields container and payload are what the check must count; error and pieces are what
// LoadRecording must answer. The payload count stays 0 unless the container has exactly two
// pieces, since the payload is not inflated otherwise.
struct PieceCase {
  const char* name;
  Bytes file;
  std::size_t container, payload;
  LoadError error;
  std::size_t pieces;
};

std::vector<PieceCase> PieceCases() {
  const std::string_view c = ContainerSeparator();
  const std::string_view f = FieldSeparator();
  // The contents are arbitrary, and "k" is not even a compressed key frame. Six pieces are all the
  // rule asks for, so loading this succeeds.
  const Bytes six = Compress(Cat({"frames", f, "i", f, "t", f, "s", f, "e", f, "k", f}));
  Bytes wrongMagic = six;
  // Spoils the first byte of the block, so it no longer decompresses. The container still has two
  // pieces, while the payload counts as none.
  wrongMagic[0] = 0;
  // A separator at the very end opens no further piece: "MZ" and a separator make one piece, and a
  // second separator after the block leaves two. One more byte behind it makes a third. Fields are
  // counted the same way, so "x" without a separator is the seventh.
  return {
      {"empty file", {}, 0, 0, LoadError::ContainerPieces, 0},
      {"no separator", ToBytes("MZ just a player"), 1, 0, LoadError::ContainerPieces, 1},
      {"ends with the separator", Cat({"MZ", c}), 1, 0, LoadError::ContainerPieces, 1},
      {"two separators, bytes after", Cat({"MZ", c, V(six), c, "x"}), 3, 0, LoadError::ContainerPieces, 3},
      {"ends with its second separator", Cat({"MZ", c, V(six), c}), 2, 6, LoadError::None, 0},
      {"valid", Cat({"MZ", c, V(six)}), 2, 6, LoadError::None, 0},
      {"wrong magic", Cat({"MZ", c, V(wrongMagic)}), 2, 0, LoadError::PayloadPieces, 0},
      {"five fields", Cat({"MZ", c, V(Compress(Cat({"a", f, "b", f, "c", f, "d", f, "e", f})))}), 2, 5,
       LoadError::PayloadPieces, 5},
      {"seven fields", Cat({"MZ", c, V(Compress(Cat({"a", f, "b", f, "c", f, "d", f, "e", f, "k", f, "x"})))}), 2, 7,
       LoadError::PayloadPieces, 7},
  };
}

TEST(RecordingCheck, CountsPieces) {
  for (const auto& k : PieceCases()) {
    const RecordingCheck check = CheckRecordingBytes(k.file.data(), k.file.size());
    EXPECT_EQ(check.containerPieces, k.container) << k.name;
    EXPECT_EQ(check.payloadPieces, k.payload) << k.name;
    EXPECT_EQ(check.Valid(), k.container == 2 && k.payload == 6) << k.name;
    const LoadResult r = LoadRecording(k.file.data(), k.file.size());
    EXPECT_EQ(r.error, k.error) << k.name;
    // The count belongs to the rule that failed: container pieces when that split is wrong,
    // otherwise payload pieces. It is 0 on success.
    EXPECT_EQ(r.pieces, k.pieces) << k.name;
  }
}

// The file check reads in chunks of 1 MiB: the same counts, also when a
// separator or the block straddles a chunk boundary.
TEST_F(RecordingFileTest, FileCheckCountsAsTheBytesCheck) {
  std::vector<PieceCase> cases = PieceCases();
  const std::string_view c = ContainerSeparator();
  const Bytes six = Compress(Cat({"frames", FieldSeparator(), "i", FieldSeparator(), "t", FieldSeparator(), "s",
                                  FieldSeparator(), "e", FieldSeparator(), "k", FieldSeparator()}));
  // With 7 bytes left before the 1 MiB boundary, the 14-byte separator is cut in half. With 20
  // left, the separator ends 6 bytes before the boundary, which then cuts the block's 8-byte
  // header.
  for (std::size_t before : {std::size_t{(1 << 20) - 7}, std::size_t{(1 << 20) - 20}}) {
    Bytes player(before, 'P');
    cases.push_back({"valid, straddling", Cat({V(player), c, V(six)}), 2, 6, LoadError::None, 0});
    // The last two values are not looked at in this test, which does not call LoadRecording.
    cases.push_back({"third piece, straddling", Cat({V(player), c, V(six), c, "x"}), 3, 0, LoadError::None, 0});
  }
  for (const auto& k : cases) {
    WriteAll(path_, k.file);
    const RecordingCheck check = CheckRecordingFile(path_);
    EXPECT_EQ(check.containerPieces, k.container) << k.name;
    EXPECT_EQ(check.payloadPieces, k.payload) << k.name;
  }
}

// Integers are stored low byte first, so the single byte 05 reads as 5 with the absent high bytes
// taken as zero, and an empty duration reads as 0.
TEST(LoadRecording, ReadsShortFieldsAsZero) {
  const std::string_view f = FieldSeparator();
  // Interval and duration fields shorter than 4 bytes; a size text without
  // its second item; a title ending at a NUL.
  const Bytes payload =
      Cat({"", f, "\x05", f, std::string_view("ab\0cd", 5), f, "640", f, "", f, V(Compress(ToBytes("k"))), f});
  const Bytes file = Cat({"MZ", ContainerSeparator(), V(Compress(payload))});
  const LoadResult r = LoadRecording(file.data(), file.size());
  ASSERT_EQ(r.error, LoadError::None);
  EXPECT_TRUE(r.recording.frames.empty());
  EXPECT_EQ(r.recording.intervalMs, 5);
  EXPECT_EQ(r.recording.title, "ab");
  EXPECT_EQ(r.recording.width, 640);
  EXPECT_EQ(r.recording.height, 0);
  EXPECT_EQ(r.recording.durationMs, 0);
  EXPECT_EQ(r.recording.keyFrame, ToBytes("k"));
}

// Digits stop the scan at the first other character, and no digits give 0. For 99999999999 the
// 64-bit sum passes 2147483648 at the tenth digit, the loop breaks and the clamp gives INT32_MAX.
// The sign is applied before the clamp, so the negative text ends at INT32_MIN.
TEST(LeadingInt, ReadsTheLeadingDecimal) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"1920", 1920}, {"12ab", 12}, {"x", 0},           {"", 0},
               {"-5", -5},     {" 7", 7},    {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(LeadingInt(c.text), c.value) << c.text;
}

// A failure at any step leaves the raw stream where it was; a success leaves
// the finished file. The path is never empty-handed.
TEST_F(RecordingFileTest, FailureLeavesTheRawStream) {
  const Bytes raw = TwoFrames();
  for (int failAt = 0; failAt < 2; ++failAt) {
    WriteAll(path_, raw);
    BuildFileHooks hooks;
    // A hook that returns false makes the build fail at that step. Round 0 stops here, round 1 at
    // beforeRename.
    hooks.beforeWrite = [&] { return failAt != 0; };
    hooks.beforeRename = [&] {
      // By now the finished file is complete beside the stream.
      EXPECT_TRUE(CheckRecordingFile(fs::path(path_) += ".korvtmp").Valid());
      EXPECT_EQ(ReadAll(path_), raw);
      return failAt != 1;
    };
    EXPECT_FALSE(BuildRecordingFile(path_, kPlayer, SampleTrailer(), &hooks)) << failAt;
    EXPECT_EQ(ReadAll(path_), raw) << failAt;
    EXPECT_FALSE(fs::exists(fs::path(path_) += ".korvtmp")) << failAt;
  }
}

// A file the validity rule would reject never takes the stream's place: a
// separator in a field or a frame, or one in the player image.
TEST_F(RecordingFileTest, AFileTheRuleRejectsIsNotBuilt) {
  const Bytes raw = TwoFrames();
  struct Case {
    const char* what;
    std::string title;
    Bytes frames;
    Bytes player;
    std::size_t containerPieces, payloadPieces;
  };
  Bytes frameWithSeparator = raw;
  const std::string_view field = FieldSeparator();
  frameWithSeparator.insert(frameWithSeparator.begin() + 4, field.begin(), field.end());
  Bytes playerWithSeparator = kPlayer;
  const std::string_view container = ContainerSeparator();
  playerWithSeparator.insert(playerWithSeparator.end(), container.begin(), container.end());
  const Case cases[] = {
      {"title with a field separator", "a" + std::string(field) + "b", raw, kPlayer, 2, 7},
      {"frame with a field separator", "t", frameWithSeparator, kPlayer, 2, 7},
      {"player with a container separator", "t", raw, playerWithSeparator, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(path_, c.frames);
    RecordingTrailer t = SampleTrailer();
    t.playerTitle = c.title;
    RecordingCheck refusal;
    EXPECT_FALSE(BuildRecordingFile(path_, c.player, t, nullptr, &refusal));
    EXPECT_EQ(refusal.containerPieces, c.containerPieces);
    EXPECT_EQ(refusal.payloadPieces, c.payloadPieces);
    EXPECT_EQ(ReadAll(path_), c.frames);
    EXPECT_FALSE(fs::exists(fs::path(path_) += ".korvtmp"));
  }
  // Other failures leave the counts at zero.
  WriteAll(path_, raw);
  BuildFileHooks hooks;
  hooks.beforeRename = [] { return false; };
  RecordingCheck refusal{5, 5};
  EXPECT_FALSE(BuildRecordingFile(path_, kPlayer, SampleTrailer(), &hooks, &refusal));
  EXPECT_EQ(refusal.containerPieces, 0u);
}

// The caller's replace takes the place of the rename, with the finished
// temporary file and the stream's path; a refusal keeps the stream.
TEST_F(RecordingFileTest, TheReplaceHookPutsTheFileInPlace) {
  for (bool accept : {true, false}) {
    WriteAll(path_, TwoFrames());
    BuildFileHooks hooks;
    int calls = 0;
    hooks.replace = [&](const fs::path& from, const fs::path& to) {
      ++calls;
      EXPECT_EQ(to, fs::path(path_));
      EXPECT_TRUE(CheckRecordingFile(from).Valid());
      // Refuses without touching either file; removing the temporary one is left to the build.
      if (!accept) return false;
      fs::rename(from, to);
      return true;
    };
    EXPECT_EQ(BuildRecordingFile(path_, kPlayer, SampleTrailer(), &hooks), accept);
    // One call exactly: after a refusal the build neither tries again nor falls back to its own
    // rename.
    EXPECT_EQ(calls, 1);
    // The raw stream holds no container separator, so it fails the check. Valid() therefore tells
    // which of the two files lies at the path.
    EXPECT_EQ(CheckRecordingFile(path_).Valid(), accept);
    if (!accept) EXPECT_EQ(ReadAll(path_), TwoFrames());
    EXPECT_FALSE(fs::exists(fs::path(path_) += ".korvtmp"));
  }
}

TEST_F(RecordingFileTest, CompressorFailureKeepsTheRawStream) {
  WriteAll(path_, TwoFrames());
  BuildFileHooks hooks;
  // Stops the build at its finishing step, before a finished file could take the stream's place.
  hooks.beforeFinish = [] { return false; };
  EXPECT_FALSE(BuildRecordingFile(path_, kPlayer, SampleTrailer(), &hooks));
  EXPECT_EQ(ReadAll(path_), TwoFrames());
  EXPECT_FALSE(CheckRecordingFile(path_).Valid());
  EXPECT_FALSE(fs::exists(fs::path(path_) += ".korvtmp"));
}

TEST_F(RecordingFileTest, ReplacesAnExistingStreamAndAStaleTemporary) {
  WriteAll(path_, TwoFrames());
  // A leftover under the temporary name must neither block the build nor outlive it.
  WriteAll(fs::path(path_) += ".korvtmp", ToBytes("left by a crash"));
  ASSERT_TRUE(BuildRecordingFile(path_, kPlayer, SampleTrailer()));
  EXPECT_TRUE(CheckRecordingFile(path_).Valid());
  EXPECT_FALSE(fs::exists(fs::path(path_) += ".korvtmp"));
}

// No stream is written first. The build takes the missing file as an empty field 1, and the six
// fields are still complete.
TEST_F(RecordingFileTest, MissingStreamGivesARecordingOfTheKeyFrame) {
  ASSERT_TRUE(BuildRecordingFile(path_, kPlayer, SampleTrailer()));
  const Bytes file = ReadAll(path_);
  const LoadResult r = LoadRecording(file.data(), file.size());
  ASSERT_EQ(r.error, LoadError::None);
  EXPECT_TRUE(r.recording.frames.empty());
}

// The build does not create missing folders, so it has nowhere to write. The check of a file that
// cannot be opened answers not valid instead of throwing.
TEST_F(RecordingFileTest, UnwritableFolderFails) {
  const fs::path inMissingDir = dir_ / "no such dir" / "rec.exe";
  EXPECT_FALSE(BuildRecordingFile(inMissingDir, kPlayer, SampleTrailer()));
  EXPECT_FALSE(CheckRecordingFile(inMissingDir).Valid());
}

}  // namespace
}  // namespace korv
