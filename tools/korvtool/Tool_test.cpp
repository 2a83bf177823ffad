/*
 * Runs korvtool's commands in process on files built in a temporary folder, then compares the exit
 * status, both output streams and the files written. A TestRecording keeps the picture expected
 * after each frame beside the encoded frames. Tests store it as a whole File or as a bare
 * FrameStream, cut or alter the bytes, pass the path to Tool and read the result back with
 * LoadRecording or ReadPng. expected[0] is the picture before the first delta frame, so three
 * delta frames give four pictures. What repair should yield turns on the key frame: where one is
 * available, the kept frames all stay delta frames; otherwise the first of them becomes the
 * opening picture and the delta count is one lower.
 */
#include "tools/korvtool/Tool.h"

#include <gtest/gtest.h>

#include <sstream>

#ifdef _WIN32
#include "player/PlayerImage.h"
#endif

#include "codec/PngCodec.h"
#include "export/FrameComposer.h"
#include "format/CompressedBlock.h"
#include "format/LiveRecording.h"
#include "format/RecordingFile.h"
#include "format/RunCompanion.h"
#include "format/Separators.h"
#include "testing/Concat.h"
#include "testing/FileBytes.h"
#include "testing/PictureDensity.h"
#include "testing/TempFolder.h"
#include "tools/korvtool/FileAccess.h"
#include "tools/korvtool/TestRecording.h"
#include "tools/korvtool/UnplayableFiles.h"

namespace korv::tool {
namespace {

using korv::test::Cat;
using korv::test::WithDensity;
using testing::Kind;
using testing::Rect;
using testing::TestRecording;

// What one command left behind. The two streams are kept apart because several tests require one
// of them to be empty or to hold an exact text.
struct ToolRun {
  int status = 0;
  std::string out, err;
};

// Runs one command with nothing taken from the real machine: PATH, the built-in player and the
// program folder are what the caller passes, and by default all three are empty. A test that
// leaves them out therefore sees the tool without ffmpeg and without a player of its own.
ToolRun Tool(const std::vector<std::string>& args, const std::string& path = "",
             std::function<Bytes()> builtInPlayer = {}, const std::filesystem::path& programDir = {}) {
  std::ostringstream out, err;
  // Progress is off, so err holds messages only and can be compared whole. The lookup answers PATH
  // alone and gives "" for other names, which is what ToolIo promises for an unset variable.
  ToolIo io{out, err, false, [path](const char* name) { return std::string(name) == "PATH" ? path : ""; },
            builtInPlayer, programDir};
  ToolRun r;
  r.status = RunTool(args, io);
  // The streams are read only after RunTool has returned, since io refers to them and the command
  // writes to them while it runs.
  r.out = out.str();
  r.err = err.str();
  return r;
}

// u8string() yields char8_t, which does not convert to std::string by itself, so the bytes are
// copied over one by one. Using path::string() instead would give the system's narrow encoding on
// Windows, while the tool takes and prints UTF-8.
std::string U8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The system's words for a missing file.
std::string NotFoundText() {
#ifdef _WIN32
  return SystemErrorText(2);  // ERROR_FILE_NOT_FOUND
#else
  return SystemErrorText(ENOENT);
#endif
}

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so cannot
// stand in a function that returns a Picture. After a failure the caller still gets a picture,
// which then has to fail its own size or pixel checks.
Picture ReadPng(const std::filesystem::path& path) {
  Bytes bytes;
  Picture p;
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << U8(path);
  EXPECT_TRUE(MakePictureDecoder()->Decode(bytes.data(), bytes.size(), p)) << U8(path);
  return p;
}

Bytes Png(const Picture& p) {
  Bytes png;
  EncodeRgbPng(p.View(), png);
  return png;
}

// Three delta frames: a typed word, an empty tick, two separate changes.
TestRecording SmallRecording(Kind kind, bool smooth = false) {
  // A 40x24 screen. Rectangles are left, top, right, bottom: {8, 4, 24, 12} is 16 pixels wide and
  // 8 high. Tests rely on these numbers: three delta frames with 1, 0 and 2 regions, so four
  // pictures in all.
  TestRecording rec(40, 24, kind, 3, smooth);
  // Paint changes the picture and AddFrame then records the listed rectangles of it, so each Paint
  // has to come before the AddFrame that covers it.
  rec.Paint({8, 4, 24, 12}, 10);
  rec.AddFrame({{8, 4, 24, 12}});
  // A tick without changes still counts as a delta frame. It keeps its place in the numbering of
  // the written pictures and in the frame count.
  rec.AddFrame({});
  rec.Paint({0, 16, 16, 24}, 11);
  rec.Paint({32, 0, 40, 8}, 12);
  rec.AddFrame({{0, 16, 16, 24}, {32, 0, 40, 8}});
  return rec;
}

// gtest builds a new fixture for each test, so every test gets its own TempFolder and may reuse
// plain names such as raw.exe without meeting another test's files.
class ToolFiles : public ::testing::Test {
 protected:
  // Writes the bytes under the test's folder and returns the full path in UTF-8, ready to be a
  // command argument. Tests call it again with the same name to put back a file that a repair has
  // replaced.
  std::string Put(const std::string& name, const Bytes& bytes) {
    test::WriteFileBytes(dir / name, bytes);
    return U8(dir / name);
  }
  const test::TempFolder folder{"tool"};
  // Declared after folder because members are initialized in the order of declaration, and this
  // one reads folder.
  const std::filesystem::path dir = folder.path();
};

// ---- verify ---------------------------------------------------------------

Bytes PayloadOf(int fields) {
  // Each field is one letter followed by a separator, the last one too, so the payload ends with a
  // separator. PayloadOf(2) is "a", separator, "b", separator, and must count as two pieces, not
  // three.
  Bytes payload;
  for (int i = 0; i < fields; ++i) {
    payload.push_back(static_cast<std::uint8_t>('a' + i));
    const Bytes sep = ToBytes(FieldSeparator());
    payload.insert(payload.end(), sep.begin(), sep.end());
  }
  return payload;
}

// The rule counts pieces: 2 around the container separator, then 6 in the payload. The error code
// printed is the count that was found, so five fields give code 5. A separator at the very end
// adds no piece, which is why a second container separator at the end still passes while one more
// byte after it makes 3.
TEST_F(ToolFiles, VerifyFollowsTheValidityRule) {
  const Bytes container = ToBytes(ContainerSeparator());
  const Bytes player = testing::FakePlayer();
  TestRecording empty(8, 8, Kind::Raw24);
  Bytes badMagic = Compress(PayloadOf(6));
  // Spoils the first byte of the compressed block, so that nothing can be unpacked. The container
  // still has its 2 pieces, and the failure shows up as 0 payload pieces.
  badMagic[0] ^= 0xFF;
  // The fields' content plays no part in the verdict: "six odd fields" holds only single letters
  // and is still ok. The expected line is the whole of stdout, so a case with one line also
  // requires that no reason follows it.
  struct Case {
    const char* name;
    Bytes file;
    int status;
    std::string line;  // FILE stands for the file
  } cases[] = {
      {"recording", SmallRecording(Kind::Raw24).File(), 0, "ok\n"},
      {"no frames, no title", empty.File(100, ""), 0, "ok\n"},
      {"empty file", {}, 1,
       "错误代码:0 不是有效的播放文件 (container: 0 pieces, expected 2)\nFILE: not a recording (an empty file)\n"},
      {"other program", player, 1,
       "错误代码:1 不是有效的播放文件 (container: 1 piece, expected 2)\n"
       "FILE: not a recording (a program without a recording in it)\n"},
      {"player and separator only", Cat({player, container}), 1,
       "错误代码:1 不是有效的播放文件 (container: 1 piece, expected 2)\n"
       "FILE: not a recording (a program with nothing after its container separator)\n"},
      {"separator twice", Cat({player, container, Compress(PayloadOf(6)), container, {1}}), 1,
       "错误代码:3 不是有效的播放文件 (container: 3 pieces, expected 2)\n"},
      {"ends with second separator", Cat({player, container, Compress(PayloadOf(6)), container}), 0, "ok\n"},
      {"wrong magic", Cat({player, container, badMagic}), 1,
       "错误代码:0 不是有效的播放文件 (payload: 0 pieces, expected 6)\n"},
      {"five fields", Cat({player, container, Compress(PayloadOf(5))}), 1,
       "错误代码:5 不是有效的播放文件 (payload: 5 pieces, expected 6)\n"},
      {"seven fields", Cat({player, container, Compress(PayloadOf(7))}), 1,
       "错误代码:7 不是有效的播放文件 (payload: 7 pieces, expected 6)\n"},
      {"six odd fields", Cat({player, container, Compress(PayloadOf(6))}), 0, "ok\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives every case a file of its own.
    const std::string file = Put("case" + std::to_string(n++) + ".exe", c.file);
    const ToolRun r = Tool({"verify", file});
    std::string line = c.line;
    // The path is known only at run time, so FILE is filled in here. Lines without the word are
    // compared as they stand.
    if (const auto at = line.find("FILE"); at != std::string::npos) line.replace(at, 4, file);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, line) << c.name;
  }
  // For a file that cannot be read, verify still prints the recorder's message with 0 pieces
  // first, and the reason follows on stdout, not on stderr.
  const ToolRun missing = Tool({"verify", U8(dir / "missing.exe")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "错误代码:0 不是有效的播放文件 (container: 0 pieces, expected 2)\ncannot read " +
                             U8(dir / "missing.exe") + ": " + NotFoundText() + "\n");
}

// ---- info -----------------------------------------------------------------

TEST_F(ToolFiles, InfoJsonDescribesKnownFrames) {
  const TestRecording rec = SmallRecording(Kind::Raw24);
  // The title goes into the file as GBK bytes and must come out of the tool as UTF-8. 65000 ms is
  // 1 minute 5 seconds, printed as "1:5" without hours and without a leading zero.
  const std::string file = Put("rec.exe", rec.File(100, "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5", 65000));
  // Raw 24-bit regions: 54 header bytes + rows of ((w * 24 + 31) >> 5) << 2.
  const int typed = 54 + 8 * 48, low = 54 + 8 * 48, corner = 54 + 8 * 24;
  // The key frame is stored as a record with one region: a 12-byte directory entry, the 9-byte
  // marker, then a bitmap of 54 header bytes and 24 rows of 40 * 3 = 120 bytes, 2955 in all.
  const int key = 12 + 9 + 54 + 24 * 120;
  const ToolRun r = Tool({"info", file, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // "regions" counts the delta frames' regions, 1 + 0 + 2 = 3, while the payload kinds include the
  // key frame's picture and come to 4. The region sizes are 438, 438 and 246 bytes, so the total
  // is 1122 and the average 374; directory entries and markers are not in it.
  EXPECT_EQ(r.out,
            "{\n"
            "  \"interval_ms\": 100,\n"
            "  \"title\": \"正在播放\",\n"
            "  \"width\": 40,\n"
            "  \"height\": 24,\n"
            "  \"recorded_time\": \"1:5\",\n"
            "  \"recorded_ms\": 65000,\n"
            "  \"delta_frames\": 3,\n"
            "  \"payloads\": [{\"kind\": \"raw\", \"bits\": 24, \"regions\": 4}],\n"
            "  \"regions\": 3,\n"
            "  \"region_bytes\": " + std::to_string(typed + low + corner) + ",\n"
            "  \"region_bytes_average\": " + std::to_string((typed + low + corner) / 3) + ",\n"
            "  \"key_frame_bytes\": " + std::to_string(key) + ",\n"
            "  \"key_frame_width\": 40,\n"
            "  \"key_frame_height\": 24\n"
            "}\n");
}

TEST_F(ToolFiles, InfoTextShowsTitleAndTime) {
  // 3725000 ms is 3725 seconds, or 1 hour, 2 minutes and 5 seconds. The quote in the title is
  // there for the JSON check below, where it has to be escaped; the text form prints it as it is.
  const std::string file = Put("rec.exe", SmallRecording(Kind::Png).File(250, "\xD5\xFD\xD4\xDA\"x", 3725000));
  const ToolRun r = Tool({"info", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("interval: 250 ms\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("title: 正在\"x\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("screen: 40x24\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("recorded time: 1:2:5 (3725000 ms)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("payloads: png 24-bit (4 regions)\n"), std::string::npos) << r.out;
  const ToolRun json = Tool({"info", file, "--json"});
  EXPECT_NE(json.out.find("\"title\": \"正在\\\"x\""), std::string::npos) << json.out;
}

// A file that is not a recording must leave stdout empty, so that a script reading the JSON never
// gets half an answer. The message goes to stderr as a single line.
TEST_F(ToolFiles, InfoOnInvalidFileGivesTheRecorderMessage) {
  const ToolRun r = Tool({"info", Put("x.exe", testing::FakePlayer())});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("错误代码:1 不是有效的播放文件"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

// ---- frames ---------------------------------------------------------------

void ExpectFrames(const std::filesystem::path& dir, const TestRecording& rec, int tolerance) {
  // Walks the expected pictures, not the folder, so it finds missing files but not extra ones. The
  // frame count that the command prints is checked separately where it matters.
  for (std::size_t i = 0; i < rec.expected.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", i);
    const Picture got = ReadPng(dir / name);
    const int diff = testing::MaxDifference(got, rec.expected[i]);
    // A negative difference would pass the upper bound, so it is ruled out first.
    EXPECT_GE(diff, 0) << name;
    EXPECT_LE(diff, tolerance) << name;
  }
}

// All of these kinds are compared with tolerance 0: the frames written must equal the model pixel
// for pixel. Jpeg is lossy and has its own test with looser bounds.
TEST_F(ToolFiles, FramesEqualTheComposedPictures) {
  struct Case {
    Kind kind;
    int tolerance;
  } cases[] = {{Kind::Raw24, 0}, {Kind::Raw32, 0}, {Kind::Raw8, 0}, {Kind::Raw4, 0},
               {Kind::Raw1, 0},  {Kind::Png, 0},  {Kind::Raw16, 0},
  };
  for (const Case& c : cases) {
    const TestRecording rec = SmallRecording(c.kind);
    // Names the input and the output folder after the kind, so that no case finds frames written
    // by an earlier one.
    const std::string tag = "k" + std::to_string(static_cast<int>(c.kind));
    const std::string file = Put(tag + ".exe", rec.File());
    const ToolRun r = Tool({"frames", file, U8(dir / tag)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4 frames written to " + U8(dir / tag) + "\n");
    // ExpectFrames reports failures from its own lines, which are the same for each kind; the
    // trace adds which kind was being read.
    SCOPED_TRACE(tag);
    ExpectFrames(dir / tag, rec, c.tolerance);
  }
}

TEST_F(ToolFiles, JpegFramesStayCloseOnAverage) {
  // The smooth variant of the recording is used here, and the bounds below are set for it: a mean
  // difference under 3 per colour byte and no single byte off by more than 24.
  TestRecording rec = SmallRecording(Kind::Jpeg, true);
  const std::string file = Put("j.exe", rec.File());
  ASSERT_EQ(Tool({"frames", file, U8(dir / "j")}).status, 0);
  // Lossy: each frame stays close to the composed picture on average.
  for (int i = 0; i < 4; ++i) {
    const Picture got = ReadPng(dir / "j" / ("frame-00000" + std::to_string(i) + ".png"));
    // Must be an ASSERT: the loop below uses one index for both pixel buffers, so it may only run
    // once the comparison has accepted the two pictures.
    ASSERT_EQ(testing::MaxDifference(got, rec.expected[i]) >= 0, true);
    double sum = 0;
    for (std::size_t k = 0; k < got.bgr.size(); ++k) sum += std::abs(got.bgr[k] - rec.expected[i].bgr[k]);
    EXPECT_LT(sum / got.bgr.size(), 3.0) << i;
    EXPECT_LE(testing::MaxDifference(got, rec.expected[i]), 24) << i;
  }
}

// Built by hand: directory entries, the marker, the payloads.
Bytes HandMadeRecord(const std::vector<std::tuple<int, int, Bytes>>& parts) {
  // Writes a record byte by byte instead of through TestRecording, so a test can choose positions
  // and payloads that AddFrame would not produce. The layout is one 12-byte entry per part (x, y,
  // length), the 9-byte marker, then the payloads in the same order. Entries hold no offsets: a
  // payload starts where the lengths before it add up to.
  Bytes record;
  for (const auto& [x, y, payload] : parts) {
    PutI32(record, x);
    PutI32(record, y);
    PutI32(record, static_cast<std::int32_t>(payload.size()));
  }
  record.insert(record.end(), {2, 4, 5, 4, 5, 8, 8, 6, 9});
  for (const auto& part : parts) record.insert(record.end(), std::get<2>(part).begin(), std::get<2>(part).end());
  return record;
}

// Pictures that state a resolution (a scanner's 300 dpi, a Mac's 72) still
// cover exactly their pixel size.
TEST_F(ToolFiles, FramesPlacePicturesAtTheirPixelSize) {
  // The 12x8 picture lies at (3, 2) and the 9x7 one at (18, 10), both well inside 32x20. If the
  // stated resolution were applied as a scale, they would cover other pixels and the comparison
  // with tolerance 0 would fail.
  TestRecording rec(32, 20, Kind::Png, 6);
  const Picture a = testing::Pattern(12, 8, 31), b = testing::Pattern(9, 7, 32);
  Picture after = rec.expected.back();
  DrawPicture(after, a, 3, 2);
  DrawPicture(after, b, 18, 10);
  rec.AddRecord(HandMadeRecord({{3, 2, WithDensity(Png(a), 300)}, {18, 10, WithDensity(Png(b), 72)}}),
                after);
  const std::string file = Put("dpi.exe", rec.File());
  ASSERT_EQ(Tool({"frames", file, U8(dir / "out")}).status, 0);
  ExpectFrames(dir / "out", rec, 0);
}

TEST_F(ToolFiles, FramesClipRegionsAndPaintInDirectoryOrder) {
  TestRecording rec(16, 8, Kind::Png, 5);
  // Overlapping regions, one running off the right and bottom edges, one off the top-left.
  const Picture a = testing::Pattern(10, 6, 21), b = testing::Pattern(6, 6, 22), c = testing::Pattern(5, 5, 23);
  // Starts from the picture before this frame, since pixels outside the regions have to keep their
  // old values.
  Picture after = rec.expected.back();
  DrawPicture(after, a, 2, 1);
  // A 6x6 picture at (12, 5) reaches to (18, 11) on a 16x8 screen, so only its left 4 columns and
  // top 3 rows show.
  DrawPicture(after, b, 12, 5);
  // A 5x5 picture at (-2, -3) shows only its last 3 columns and last 2 rows, at the screen's
  // corner. Clipping has to skip source pixels here and not just shorten the rows.
  DrawPicture(after, c, -2, -3);
  DrawPicture(after, b, 4, 2);  // over a: the later region counts
  rec.AddRecord(
      HandMadeRecord({{2, 1, Png(a)}, {12, 5, Png(b)}, {-2, -3, Png(c)}, {4, 2, Png(b)}}),
      after);
  const std::string file = Put("clip.exe", rec.File());
  ASSERT_EQ(Tool({"frames", file, U8(dir / "out")}).status, 0);
  ExpectFrames(dir / "out", rec, 0);
}

TEST_F(ToolFiles, FramesEveryAndScale) {
  TestRecording rec = SmallRecording(Kind::Raw24);
  // The fourth delta frame makes five pictures, 0 to 4. With --every 2 the pictures 0, 2 and 4 are
  // written, and each file keeps the number of its source picture instead of being counted anew.
  rec.AddEmptyTick();
  const std::string file = Put("rec.exe", rec.File());
  const ToolRun r = Tool({"frames", file, U8(dir / "out"), "--every", "2", "--scale", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3 frames written to " + U8(dir / "out") + "\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir / "out")) names.push_back(U8(e.path().filename()));
  // directory_iterator gives no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000000.png", "frame-000002.png", "frame-000004.png"}));
  const Picture small = ReadPng(dir / "out" / "frame-000004.png");
  EXPECT_EQ(small.width, 20);
  EXPECT_EQ(small.height, 12);
  // A 2x2 box average of the composed picture.
  const Picture& full = rec.expected[4];
  // Halving 40x24 to 20x12 makes each target pixel the mean of a 2x2 block. Row(y)[0] and
  // Row(y)[3] are the first colour byte of two neighbouring pixels, 3 bytes apart. Adding 2 before
  // dividing by 4 rounds to the nearest value: a sum of 10 gives 3, not 2.
  const int sum = full.Row(0)[0] + full.Row(0)[3] + full.Row(1)[0] + full.Row(1)[3];
  EXPECT_EQ(small.Row(0)[0], (sum + 2) / 4);
}

TEST_F(ToolFiles, FramesSurviveDamagedRegions) {
  TestRecording rec(16, 8, Kind::Raw24, 9);
  // A length past the end, a zero length, and a payload nobody decodes.
  Bytes record;
  // The first entry takes the 5 bytes "junk!", the second takes none, and the third claims 1000
  // bytes where only 4 are left.
  for (auto [x, y, len] : {std::tuple{0, 0, 5}, {1, 1, 0}, {2, 2, 1000}}) {
    PutI32(record, x);
    PutI32(record, y);
    PutI32(record, len);
  }
  record.insert(record.end(), {2, 4, 5, 4, 5, 8, 8, 6, 9, 'j', 'u', 'n', 'k', '!', 'B', 'M', 1, 2});
  // The expected picture is the one before: a record with no usable region changes nothing, and
  // the command still succeeds and writes a picture for it.
  rec.AddRecord(record, rec.expected.back());
  const std::string file = Put("bad.exe", rec.File());
  ASSERT_EQ(Tool({"frames", file, U8(dir / "out")}).status, 0);
  ExpectFrames(dir / "out", rec, 0);
}

// ---- repair ---------------------------------------------------------------

TEST_F(ToolFiles, RepairOfAStreamCutInsideAFrameGivesAPlayableRecording) {
  TestRecording rec(40, 24, Kind::Raw24, 4);
  for (int i = 0; i < 4; ++i) {
    // The regions step by 8 and 4 pixels and are 12x8, so each overlaps the next one by 4x4
    // pixels. The final comparison therefore also depends on the order in which they are painted.
    rec.Paint({i * 8, i * 4, i * 8 + 12, i * 4 + 8}, 30 + i);
    rec.AddFrame({{i * 8, i * 4, i * 8 + 12, i * 4 + 8}});
  }
  const Bytes stream = rec.FrameStream();
  // Both cuts cost exactly the last frame. The second leaves its record whole, but a frame counts
  // as complete only with its full separator after it.
  const std::size_t cuts[] = {stream.size() - 14 - rec.frames.back().size() / 2,  // inside the last record
                              stream.size() - 5};                                 // inside its separator
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const std::string raw = Put("raw.exe", Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
    const std::string player = Put("player.exe", testing::FakePlayer());
    const std::string out = U8(dir / "fixed.exe");
    // There is no companion file here, so the interval, the screen size and the player all have to
    // come from options.
    const ToolRun r = Tool({"repair", raw, out, "--interval", "120", "--size", "40x24", "--player", player});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 complete frames"), std::string::npos) << r.out;
    EXPECT_EQ(Tool({"verify", out}).out, "ok\n");

    // It plays: the key frame is the first frame over black, then frames 2 and 3.
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(dir / "fixed.exe", bytes));
    // The output has to begin with the unchanged player; the recording's data comes after it.
    const Bytes player2(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(testing::FakePlayer().size()));
    EXPECT_EQ(player2, testing::FakePlayer());
    const LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
    ASSERT_EQ(loaded.error, LoadError::None);
    EXPECT_EQ(loaded.recording.intervalMs, 120);
    EXPECT_EQ(loaded.recording.width, 40);
    EXPECT_EQ(loaded.recording.height, 24);
    // Of the three whole frames the first becomes the key frame, which leaves 2 delta frames, and
    // 2 * 120 ms is 240.
    EXPECT_EQ(loaded.recording.durationMs, 240);
    // Without --title the recorder's default title is stored, in GBK.
    EXPECT_EQ(loaded.recording.title, "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5");
    ASSERT_EQ(loaded.recording.frames.size(), 2u);
    auto decoder = MakePictureDecoder();
    Picture overBlack(40, 24);
    // Only the first 12x8 region of the original is known after the cut; the screen behind it was
    // in the lost key frame. The expected opening picture is thus that region alone on black. 36
    // is one row of it: 12 pixels of 3 bytes.
    DrawPicture(overBlack, [&] {
      Picture part(12, 8);
      for (int y = 0; y < 8; ++y) std::copy_n(rec.expected[1].Row(y), 36, part.Row(y));
      return part;
    }(), 0, 0);
    std::vector<Picture> shown;
    ComposeRecording(loaded.recording, *decoder, [](std::size_t) { return true; },
                     [&](std::size_t, const Picture& p) {
                       shown.push_back(p);
                       return true;
                     });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(testing::MaxDifference(shown[0], overBlack), 0);
    // Outside the first region everything is black; the later frames add theirs.
    Picture expectLast = overBlack;
    for (int i = 1; i <= 2; ++i) {
      const int l = i * 8, t = i * 4;
      // Both regions are copied from expected[3], the picture after the last kept frame, so where
      // they overlap the newer pixels are already in place and the order of copying does not
      // matter.
      for (int y = t; y < t + 8; ++y) std::copy_n(rec.expected[3].Row(y) + l * 3, 36, expectLast.Row(y) + l * 3);
    }
    EXPECT_EQ(testing::MaxDifference(shown[2], expectLast), 0);
  }
}

TEST_F(ToolFiles, RepairTakesThePlayerFromARecordingAndKeepsTheRawOnFailure) {
  const std::string recording = Put("old.exe", SmallRecording(Kind::Png).File());
  const std::string raw = Put("raw.exe", SmallRecording(Kind::Png).FrameStream());
  // Input and output are the same path, so repair must have read all it needs before it replaces
  // the file. The player comes from another recording, whose own frames must not end up in the
  // result.
  const ToolRun ok = Tool({"repair", raw, raw, "--interval", "100", "--size", "40x24", "--player", recording,
                       "--title", "录像"});
  ASSERT_EQ(ok.status, 0) << ok.err;
  Bytes bytes;
  ASSERT_TRUE(ReadWholeFile(dir / "raw.exe", bytes));
  const LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
  ASSERT_EQ(loaded.error, LoadError::None);
  // The title was given in UTF-8 and is stored in GBK, two bytes for each of its two characters.
  EXPECT_EQ(loaded.recording.title, "\xC2\xBC\xCF\xF1");
  EXPECT_EQ(loaded.recording.frames.size(), 2u);

  const std::string raw2 = Put("raw2.exe", SmallRecording(Kind::Png).FrameStream());
  // A frame stream holds no player, so this repair fails. As the output path is also the only copy
  // of the frames, the failure must come before anything is written over it.
  const ToolRun bad = Tool({"repair", raw2, raw2, "--interval", "100", "--size", "40x24", "--player", raw2});
  EXPECT_EQ(bad.status, 1);
  Bytes still;
  ASSERT_TRUE(ReadWholeFile(dir / "raw2.exe", still));
  EXPECT_EQ(still, SmallRecording(Kind::Png).FrameStream());
}

#ifdef _WIN32
TEST_F(ToolFiles, RepairOnWindowsWritesTheBuiltInPlayer) {
  const std::string raw = Put("raw.exe", SmallRecording(Kind::Raw8).FrameStream());
  const std::string out = U8(dir / "fixed.exe");
  const ToolRun r = Tool({"repair", raw, out, "--interval", "100", "--size", "40x24"}, "", PlayerImageBytes);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tool({"verify", out}).out, "ok\n");
  Bytes bytes;
  ASSERT_TRUE(ReadWholeFile(dir / "fixed.exe", bytes));
  const Bytes player = PlayerImageBytes();
  // Must be an ASSERT: std::equal below reads player.size() bytes from the file's buffer and does
  // no length check of its own.
  ASSERT_GT(bytes.size(), player.size());
  EXPECT_TRUE(std::equal(player.begin(), player.end(), bytes.begin()));
}
#endif

// ---- repair with a companion, of a cut recording, and refusals -------------

// Four delta frames of known pictures, recorded at 120 ms.
TestRecording FourFrames() {
  TestRecording rec(40, 24, Kind::Raw24, 4);
  for (int i = 0; i < 4; ++i) {
    rec.Paint({i * 8, i * 4, i * 8 + 12, i * 4 + 8}, 30 + i);
    rec.AddFrame({{i * 8, i * 4, i * 8 + 12, i * 4 + 8}});
  }
  return rec;
}

// The settings that the recorder keeps beside a running recording. The size text joins width and
// height with the frame separator, and the title is in GBK. The key frame is what lets a repair
// keep the first whole frame as a delta frame.
RunCompanion CompanionOf(const TestRecording& rec) {
  RunCompanion c;
  c.intervalMs = 120;
  c.playerTitle = "\xC2\xBC\xCF\xF1";  // 录像
  c.screenSizeText = std::to_string(rec.width) + std::string(FrameSeparator()) + std::to_string(rec.height);
  c.keyFrame = rec.keyFrame;
  return c;
}

// Plays a loaded recording and collects its pictures. The first callback accepts every index, and
// the second returns true to go on, so the result has the opening picture and one picture for each
// delta frame.
std::vector<Picture> Shown(const LoadedRecording& loaded) {
  auto decoder = MakePictureDecoder();
  std::vector<Picture> shown;
  ComposeRecording(loaded, *decoder, [](std::size_t) { return true; }, [&](std::size_t, const Picture& p) {
    shown.push_back(p);
    return true;
  });
  return shown;
}

Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// Stands in for a build that carries a player, so that a repair needs no --player.
std::function<Bytes()> BuiltInPlayer() { return testing::FakePlayer; }

// With a companion an empty stream can be repaired too: the key frame alone makes a recording of 0
// delta frames. The whole stream gives 4 delta frames, not 3, because no frame has to become the
// opening picture.
TEST_F(ToolFiles, RepairWithTheCompanionNeedsNoOptions) {
  const TestRecording rec = FourFrames();
  const Bytes stream = rec.FrameStream();
  // With the size text missing, the width of 40 can only come from the key frame's picture.
  RunCompanion noSizeText = CompanionOf(rec);
  noSizeText.screenSizeText.clear();
  struct Case {
    const char* name;
    Bytes raw;
    RunCompanion companion;
    std::vector<std::string> options;
    std::size_t deltaFrames;
    std::int32_t width, intervalMs;
    const char* warning;  // expected on stderr, "" for none
  } cases[] = {
      {"whole stream", stream, CompanionOf(rec), {}, 4, 40, 120, ""},
      {"torn last frame", Head(stream, stream.size() - 30), CompanionOf(rec), {}, 3, 40, 120, ""},
      {"no frame yet", {}, CompanionOf(rec), {}, 0, 40, 120, ""},
      {"size from the key frame", stream, noSizeText, {}, 4, 40, 120, ""},
      {"options override", stream, CompanionOf(rec), {"--size", "20x10", "--interval", "120"}, 4, 20, 120,
       "korvtool: warning: --size 20x10 differs from 40x24 in RAW.korvrun; using --size\n"},
      {"an interval warned", stream, CompanionOf(rec), {"--interval", "50"}, 4, 40, 50,
       "korvtool: warning: --interval 50 ms differs from 120 ms in RAW.korvrun; using --interval\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raw = Put("raw.exe", c.raw);
    Put("raw.exe.korvrun", EncodeRunCompanion(c.companion));
    const std::string out = U8(dir / "fixed.exe");
    std::vector<std::string> args = {"repair", raw, out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = Tool(args, "", BuiltInPlayer());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string warning = c.warning;
    if (const auto at = warning.find("RAW"); at != std::string::npos) warning.replace(at, 3, raw);
    // Compares all of stderr. An option that differs from the companion wins with a warning, while
    // --interval 120 repeats the companion's value and must add no second line.
    EXPECT_EQ(r.err, warning);
    EXPECT_NE(r.out.find("with " + std::to_string(c.deltaFrames) + " delta frames"), std::string::npos) << r.out;
    EXPECT_EQ(Tool({"verify", out}).out, "ok\n");

    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(dir / "fixed.exe", bytes));
    const LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
    ASSERT_EQ(loaded.error, LoadError::None);
    EXPECT_EQ(loaded.recording.intervalMs, c.intervalMs);
    EXPECT_EQ(loaded.recording.width, c.width);
    EXPECT_EQ(loaded.recording.title, "\xC2\xBC\xCF\xF1");
    // The duration is worked out from the frames kept and the interval used: 3 * 120 = 360 for the
    // torn stream, 4 * 50 = 200 with the interval overridden, 0 without frames.
    EXPECT_EQ(loaded.recording.durationMs, static_cast<std::int32_t>(c.deltaFrames) * c.intervalMs);
    EXPECT_EQ(loaded.recording.keyFrame, rec.keyFrame);
    ASSERT_EQ(loaded.recording.frames.size(), c.deltaFrames);
    // The case with --size 20x10 is left out, since its pictures do not have the size of the
    // model's.
    if (c.width == rec.width) {
      // The recorder's own key frame opens it, and every kept frame plays as recorded.
      const std::vector<Picture> shown = Shown(loaded.recording);
      for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(testing::MaxDifference(shown[i], rec.expected[i]), 0) << i;
    }
  }
}

// The file of a run that wrote its recording as it went, killed: the player,
// the payload's zlib stream cut after a flush point, and the companion.
class MemorySink : public RecordingSink {
 public:
  Bytes file;
  SinkStatus WriteAt(std::uint64_t at, const std::uint8_t* p, std::size_t n) override {
    // Grows the file up to the end of the write but never shrinks it, so a write into the middle
    // leaves the bytes behind it alone. Growing has to come before the copy, which would otherwise
    // run past the buffer.
    if (file.size() < at + n) file.resize(static_cast<std::size_t>(at + n));
    std::copy(p, p + n, file.begin() + static_cast<std::ptrdiff_t>(at));
    return SinkStatus::Ok;
  }
  bool Truncate(std::uint64_t size) override {
    file.resize(static_cast<std::size_t>(size));
    return true;
  }
  bool Sync() override { return true; }
};

TEST_F(ToolFiles, RepairFinishesAKilledRunFromItsCompanion) {
  const TestRecording rec = FourFrames();
  const std::vector<Bytes> frames = Split(rec.FrameStream(), FrameSeparator());
  MemorySink sink;
  LiveRecordingWriter writer(sink);
  ASSERT_EQ(writer.Start(testing::FakePlayer()), SinkStatus::Ok);
  std::vector<std::size_t> flushedAt;  // file sizes after 1, 2, 3 and 4 frames
  // Takes a copy, because Split removed the separators and each frame gets its own back before it
  // is appended.
  for (Bytes f : frames) {
    f.insert(f.end(), FrameSeparator().begin(), FrameSeparator().end());
    ASSERT_EQ(writer.Append(f.data(), f.size()), SinkStatus::Ok);
    // A flush point after each frame means that everything written so far can be unpacked from the
    // bytes already in the file. That is what ties each size in flushedAt to a number of whole
    // frames.
    ASSERT_EQ(writer.FlushPoint(), SinkStatus::Ok);
    flushedAt.push_back(sink.file.size());
  }
  for (std::size_t kept = 1; kept <= 4; ++kept) {
    // The writer is not closed before the file is cut, so even the uncut case with 4 frames lacks
    // the end of a finished recording.
    SCOPED_TRACE(kept);
    // Cut after the flush point, inside the next frame's bytes when there are any.
    const std::size_t cut = kept < 4 ? (flushedAt[kept - 1] + flushedAt[kept]) / 2 : flushedAt[3];
    // Both files are written anew for each pass, because the repair before replaced the first and
    // removed the second.
    const std::string raw = Put("live.exe", Head(sink.file, cut));
    Put("live.exe.korvrun", EncodeRunCompanion(CompanionOf(rec)));
    const ToolRun r = Tool({"repair", raw, raw}, "", BuiltInPlayer());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tool({"verify", raw}).out, "ok\n");
    // Once the repaired recording has taken the raw file's place, the companion describes nothing
    // any more. If it stayed, a later run could pair it with a file it does not belong to.
    EXPECT_FALSE(std::filesystem::exists(dir / "live.exe.korvrun"));
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(dir / "live.exe", bytes));
    const LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
    ASSERT_EQ(loaded.error, LoadError::None);
    EXPECT_EQ(loaded.recording.frames.size(), kept);
    EXPECT_EQ(loaded.recording.intervalMs, 120);
    EXPECT_EQ(loaded.recording.keyFrame, rec.keyFrame);
  }
}

TEST_F(ToolFiles, RepairInPlaceRemovesTheCompanion) {
  const TestRecording rec = FourFrames();
  const std::string raw = Put("raw.exe", rec.FrameStream());
  Put("raw.exe.korvrun", EncodeRunCompanion(CompanionOf(rec)));
  ASSERT_EQ(Tool({"repair", raw, raw}, "", BuiltInPlayer()).status, 0);
  EXPECT_EQ(Tool({"verify", raw}).out, "ok\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "raw.exe.korvrun"));
}

TEST_F(ToolFiles, RepairTrustsNoDamagedCompanion) {
  const TestRecording rec = FourFrames();
  const std::string raw = Put("raw.exe", rec.FrameStream());
  Bytes companion = EncodeRunCompanion(CompanionOf(rec));
  // A single flipped bit must make the whole companion count as unusable. Taking its other fields
  // would mean trusting values that may be damaged as well, so repair goes on without it and then
  // lacks an interval.
  companion[10] ^= 1;  // the interval
  Put("raw.exe.korvrun", companion);
  const ToolRun r = Tool({"repair", raw, U8(dir / "o.exe")}, "", BuiltInPlayer());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "korvtool: warning: " + raw + ".korvrun is not a whole companion file; repairing without it\n"
                   "korvtool: repair needs --interval MS: there is no companion file " + raw +
                   ".korvrun to take the interval from\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "o.exe"));
}

TEST_F(ToolFiles, RepairSalvagesTheWholeFramesOfACutRecording) {
  const TestRecording rec = FourFrames();
  const Bytes file = rec.File(120, "\xC2\xBC\xCF\xF1", 480);
  const std::size_t player = testing::FakePlayer().size();
  // Cut inside the key frame, the last field: the others came out whole.
  {
    // The frames, interval, size and title come before the cut and are read from the file itself,
    // so no option is needed. Only the key frame is lost, which makes the first of the 4 frames
    // the opening picture.
    const std::string raw = Put("cut-late.exe", Head(file, file.size() - 600));
    const ToolRun r = Tool({"repair", raw, U8(dir / "late.exe")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4 complete frames; wrote " + U8(dir / "late.exe") + " with 3 delta frames\n");
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(dir / "late.exe", bytes));
    EXPECT_EQ(Head(bytes, player), testing::FakePlayer());  // its own player
    const LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
    ASSERT_EQ(loaded.error, LoadError::None);
    EXPECT_EQ(loaded.recording.intervalMs, 120);
    EXPECT_EQ(loaded.recording.width, 40);
    EXPECT_EQ(loaded.recording.title, "\xC2\xBC\xCF\xF1");
    // The recorded time came out whole, so it is kept at 480 and not worked out again from the 3
    // remaining delta frames, which would give 360.
    EXPECT_EQ(loaded.recording.durationMs, 480);
    EXPECT_EQ(loaded.recording.frames.size(), 3u);
  }
  // Cut inside the frames: those before the cut stay, and the trailer must be given.
  TestRecording many(40, 24, Kind::Raw24, 5);
  for (std::uint32_t i = 0; i < 10; ++i) {
    // Every frame paints the whole screen, so the opening picture made from a frame over black
    // equals the original. That lets the final comparison use the model's pictures directly.
    many.Paint({0, 0, 40, 24}, 50 + i);
    many.AddFrame({{0, 0, 40, 24}});
  }
  const Bytes manyFile = many.File();
  // Leaves about half of the data behind the player. How many frames that holds depends on the
  // compression, so the checks below allow a range.
  const std::string raw = Put("cut.exe", Head(manyFile, player + 14 + (manyFile.size() - player - 14) / 2));
  const ToolRun bare = Tool({"repair", raw, U8(dir / "o.exe")});
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.err, "korvtool: repair needs --interval MS: " + raw + " lost its interval where it was cut\n");
  const ToolRun r = Tool({"repair", raw, U8(dir / "o.exe"), "--interval", "120", "--size", "40x24"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("bytes of a cut frame dropped"), std::string::npos) << r.out;
  Bytes bytes;
  ASSERT_TRUE(ReadWholeFile(dir / "o.exe", bytes));
  const LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
  ASSERT_EQ(loaded.error, LoadError::None);
  const std::vector<Bytes>& kept = loaded.recording.frames;
  ASSERT_GE(kept.size(), 1u);
  // All 10 frames would give 9 delta frames after the first became the opening picture; fewer than
  // 9 shows that the cut really cost some.
  ASSERT_LT(kept.size(), 9u);
  // The kept frames are the recorded ones, the first of them becoming the opening picture.
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], many.frames[i + 1]) << i;
  // kept[i] is recorded frame i + 1, and expected[n] is the picture after n frames, so after k
  // delta frames the screen shows expected[k + 1].
  EXPECT_EQ(testing::MaxDifference(Shown(loaded.recording).back(), many.expected[kept.size() + 1]), 0);
}

// A recording whose compressed data has bits flipped in its middle: zlib's
// check fails, so only the frames before the first damaged byte are kept.
TEST_F(ToolFiles, RepairOfDamagedDataKeepsTheFramesBeforeTheDamage) {
  TestRecording rec(40, 24, Kind::Png, 9);
  for (std::uint32_t i = 0; i < 20; ++i) {
    rec.Paint({0, 0, 40, 24}, 70 + i);
    rec.AddFrame({{0, 0, 40, 24}});
  }
  const Bytes file = rec.File(120);
  const std::size_t block = testing::FakePlayer().size() + ContainerSeparator().size();
  for (const double where : {0.3, 0.5, 0.7}) {
    SCOPED_TRACE(where);
    Bytes damaged = file;
    // Picks a spot by its share of the compressed block, so 0.5 lands in the middle of the data
    // whatever the player's size is.
    const std::size_t at = block + static_cast<std::size_t>(static_cast<double>(file.size() - block) * where);
    for (std::size_t k = at; k < at + 4; ++k) damaged[k] ^= 0x5A;

    // Where the inflated bytes first differ from the recorded payload, and so
    // which frame the damage starts in.
    const Bytes payload = Decompress(file.data() + block, file.size() - block);
    Bytes inflated;
    BlockInflater inflater([&](const std::uint8_t* p, std::size_t n) {
      inflated.insert(inflated.end(), p, p + n);
      return true;
    });
    // The damage has to make unpacking fail; otherwise the case would not test what it is meant
    // to. The bytes handed over before the failure stay in inflated and are compared below.
    ASSERT_FALSE(inflater.Feed(damaged.data() + block, damaged.size() - block));
    // Damage in the compressed bytes can unpack to wrong bytes before zlib notices it, so the
    // length unpacked says nothing about how much is right. The first byte that differs from the
    // true payload does.
    const std::size_t differs = static_cast<std::size_t>(
        std::mismatch(inflated.begin(), inflated.end(), payload.begin(), payload.end()).first - inflated.begin());
    std::size_t before = 0, frameStart = 0;
    // Counts frames whose record and separator both end before the first wrong byte. With frames
    // of 100 bytes including separators and a difference at byte 250, before is 2 and frameStart
    // 200, the offset that repair has to report.
    while (frameStart + rec.frames[before].size() + FrameSeparator().size() <= differs) {
      frameStart += rec.frames[before].size() + FrameSeparator().size();
      ++before;
    }
    ASSERT_LT(before, rec.frames.size());

    const std::string raw = Put("flipped.exe", damaged);
    const std::string out = U8(dir / "kept.exe");
    const ToolRun r = Tool({"repair", raw, out});
    // Status 2 tells this result from both full success and failure: a playable file was written,
    // but frames are missing from it.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, std::to_string(before) + " complete frames before damaged data at byte " +
                         std::to_string(frameStart) +
                         " of the recording's data (it fails its check), the frames from there on left out; wrote " +
                         out + " with " +
                         std::to_string(before) + " delta frames\n");
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(dir / "kept.exe", bytes));
    const LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
    ASSERT_EQ(loaded.error, LoadError::None);
    ASSERT_EQ(loaded.recording.frames.size(), before);
    for (std::size_t i = 0; i < before; ++i) EXPECT_EQ(loaded.recording.frames[i], rec.frames[i]) << i;
    // The key frame and the interval lie behind the damage in the file, yet they are recovered, so
    // all kept frames stay delta frames and no option is needed.
    EXPECT_EQ(loaded.recording.keyFrame, rec.keyFrame);
    EXPECT_EQ(loaded.recording.intervalMs, 120);
    // Unlike after a cut in the key frame, the time is worked out again, since it has to fit the
    // shortened run.
    EXPECT_EQ(loaded.recording.durationMs, static_cast<std::int32_t>(before) * 120);
  }
}

// The companion is outside input: repair holds it to the recorder's checks.
TEST_F(ToolFiles, RepairChecksTheCompanionAsTheRecorderDoes) {
  const TestRecording rec = FourFrames();
  const Text sep(FrameSeparator());
  // A bad title or size can be replaced, by the default title or the key frame's own size, so
  // those repairs succeed. A bad interval has no such substitute and the repair is refused. A
  // separator within the title matters most: it would split the payload into seven fields, and the
  // result would no longer verify.
  struct Case {
    const char* name;
    std::int32_t intervalMs;
    Text title;
    Text size;
    int status;
    const char* err;  // RAW stands for the raw file
    Text titleKept;
  } cases[] = {
      {"title with a field separator", 120, "a" + std::string(FieldSeparator()) + "b", "40" + sep + "24", 0,
       "korvtool: warning: RAW.korvrun: its title holds a separator or text GBK cannot hold; using \"正在播放\"\n",
       "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5"},
      {"title GBK cannot decode", 120, "ab\x81\x7F", "40" + sep + "24", 0,
       "korvtool: warning: RAW.korvrun: its title holds a separator or text GBK cannot hold; using \"正在播放\"\n",
       "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5"},
      {"size 99999 by -3", 120, "t", "99999" + sep + "-3", 0, "", "t"},
      {"size larger than the key frame", 120, "t", "41" + sep + "24", 0, "", "t"},
      {"interval 0", 0, "t", "40" + sep + "24", 1, "", ""},
      {"interval -100", -100, "t", "40" + sep + "24", 1, "", ""},
      {"interval 29", 29, "t", "40" + sep + "24", 1, "", ""},
      {"interval 801", 801, "t", "40" + sep + "24", 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for each case, along with its companion below, so that all cases start from the same
    // frames.
    const std::string raw = Put("raw.exe", rec.FrameStream());
    RunCompanion companion = CompanionOf(rec);
    companion.intervalMs = c.intervalMs;
    companion.playerTitle = c.title;
    companion.screenSizeText = c.size;
    Put("raw.exe.korvrun", EncodeRunCompanion(companion));
    const std::string out = U8(dir / "fixed.exe");
    // Removes the result of the case before, or the check that a refused repair leaves no file
    // would find an old one.
    std::filesystem::remove(dir / "fixed.exe");
    const ToolRun r = Tool({"repair", raw, out}, "", BuiltInPlayer());
    ASSERT_EQ(r.status, c.status) << r.err;
    // The refused cases share one message, so their rows leave err empty and it is filled in here.
    std::string err = c.status == 1 ? "korvtool: repair needs --interval MS: RAW.korvrun holds no usable interval\n"
                                    : c.err;
    if (const auto at = err.find("RAW"); at != std::string::npos) err.replace(at, 3, raw);
    EXPECT_EQ(r.err, err);
    if (c.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(dir / "fixed.exe"));
      continue;
    }
    EXPECT_EQ(Tool({"verify", out}).out, "ok\n");
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(dir / "fixed.exe", bytes));
    const LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
    ASSERT_EQ(loaded.error, LoadError::None);
    EXPECT_EQ(loaded.recording.title, c.titleKept);
    // The wrong sizes are dropped without a warning, and the 40x24 of the key frame is used
    // instead.
    EXPECT_EQ(loaded.recording.width, 40);
    EXPECT_EQ(loaded.recording.height, 24);
    EXPECT_EQ(loaded.recording.frames.size(), 4u);
  }
}

TEST_F(ToolFiles, RepairRefusesWhatItCannotRepair) {
  const TestRecording rec = FourFrames();
  const Bytes recording = rec.File();
  const std::size_t player = testing::FakePlayer().size();
  std::filesystem::create_directories(dir / "folder");
#ifdef _WIN32
  const std::string notFound = SystemErrorText(2);  // ERROR_FILE_NOT_FOUND
#else
  const std::string notFound = SystemErrorText(ENOENT);
#endif
  // Each input gets its own reason. Text that happens to contain a frame separator is the closest
  // to a stream, and it must still not be taken for one.
  const struct {
    const char* name;
    std::optional<Bytes> raw;  // none: no such file
    std::string error;         // after "korvtool: "; RAW stands for the file
  } cases[] = {
      {"text", ToBytes("a note\r\nabout a meeting\r\n"), "RAW: no whole frame in it: not a recording or the frame stream of one"},
      {"text with a separator", ToBytes("see " + std::string(FrameSeparator()) + " there"),
       "RAW: not a recording or the frame stream of one"},
      {"empty", Bytes{}, "RAW: the file is empty: no frames to repair"},
      {"finished recording", recording, "RAW: already a valid recording: nothing to repair"},
      {"program", testing::FakePlayer(), "RAW: a program with no recording in it: nothing to repair"},
      {"cut in its header", Head(recording, player + 14 + 6),
       "RAW: a recording whose data is damaged from its start: nothing to salvage"},
      {"missing", std::nullopt, "cannot read RAW: " + notFound},
      {"directory", std::nullopt, "cannot read RAW: is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing with a std::string compares the characters; two plain char pointers would be
    // compared by address.
    const std::string raw = c.raw ? Put("raw.exe", *c.raw) : U8(dir / (c.name == std::string("directory") ? "folder" : "none.exe"));
    // All options and a player are supplied, so the refusal can only be about the input file
    // itself.
    const ToolRun r = Tool({"repair", raw, U8(dir / "o.exe"), "--interval", "100", "--size", "40x24"}, "", BuiltInPlayer());
    std::string error = c.error;
    error.replace(error.find("RAW"), 3, raw);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvtool: " + error + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "o.exe"));
  }
}

TEST_F(ToolFiles, VerifySaysWhenRepairCanMakeItPlayable) {
  const TestRecording rec = FourFrames();
  const Bytes file = rec.File();
  const std::string raw = Put("raw.exe", rec.FrameStream());
  // Cutting 3 bytes breaks the last separator, so 3 whole frames are reported instead of 4.
  const std::string paired = Put("paired.exe", Head(rec.FrameStream(), rec.FrameStream().size() - 3));
  Put("paired.exe.korvrun", EncodeRunCompanion(CompanionOf(rec)));
  const std::string cut = Put("cut.exe", Head(file, file.size() - 600));
  const std::string invalid = "错误代码:1 不是有效的播放文件 (container: 1 piece, expected 2)\n";
  // The printed command asks only for what is not known. A bare stream needs an interval and a
  // size, and the size is guessed from the regions: the last one ends at 24 + 12 = 36 and 12 + 8 =
  // 20, so 36x20 and not the true 40x24. A companion supplies both, and a cut recording also
  // brings its own player. PLAYER stays a placeholder because this test gives the tool no player.
  const struct {
    std::string file, out;
  } cases[] = {
      {raw, invalid + raw + ": the raw frame stream of an interrupted recording (4 whole frames); to make it playable, run:\n"
                "  korvtool repair " + raw + " " + U8(dir / "raw-repaired.exe") +
                " --interval 100 --size 36x20 --player PLAYER\n"
                "  (there is no usable companion file " + raw + ".korvrun: --interval 100 is the recorder's default and "
                "--size 36x20 the frames' extent; give the ones it was recorded with if you know them; "
                "PLAYER: the player program korvplay.exe or any recording)\n"},
      {paired, invalid + paired + ": the raw frame stream of an interrupted recording (3 whole frames) and its companion "
                   "file; to make it playable, run:\n"
                   "  korvtool repair " + paired + " " + U8(dir / "paired-repaired.exe") + " --player PLAYER\n"
                   "  (PLAYER: the player program korvplay.exe or any recording)\n"},
      {cut, "错误代码:0 不是有效的播放文件 (payload: 0 pieces, expected 6)\n" + cut +
            ": a recording cut short (4 whole frames left); to make it playable, run:\n"
            "  korvtool repair " + cut + " " + U8(dir / "cut-repaired.exe") + "\n"},
  };
  for (const auto& c : cases) {
    const ToolRun r = Tool({"verify", c.file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }
}

// ---- what verify and info say of a file that does not play ----------------

// A printed command's arguments, as the shell the quoting is for reads them.
std::vector<std::string> ArgsOf(const std::string& line) {
  // Splits at spaces outside quotes. On Windows a backslash counts only before a double quote,
  // since paths are full of them; elsewhere single quotes group and a backslash outside them takes
  // the next character as it is. There 'bob'\''s file' gives the one argument bob's file.
  std::vector<std::string> args;
  std::string arg;
  // in records that an argument has begun, which an empty arg cannot show: '' is an argument,
  // while two spaces in a row are not.
  bool in = false, quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
#ifdef _WIN32
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      arg += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      in = true;
    }
#else
    if (c == '\\' && !quoted && i + 1 < line.size()) {
      arg += line[++i];
      in = true;
    } else if (c == '\'') {
      quoted = !quoted;
      in = true;
    }
#endif
    else if (c == ' ' && !quoted) {
      if (in) args.push_back(arg);
      arg.clear();
      in = false;
    } else {
      arg += c;
      in = true;
    }
  }
  // The last argument has no space after it and would be lost without this.
  if (in) args.push_back(arg);
  return args;
}

TEST_F(ToolFiles, FilesThatDoNotPlayAreToldApartAndTheRepairCommandRuns) {
  // korvtool.exe carries the player; the native tool finds korvplay.exe beside itself.
#ifdef _WIN32
  const std::function<Bytes()> player = PlayerImageBytes;
  const std::filesystem::path programDir;
#else
  const std::function<Bytes()> player;
  const std::filesystem::path programDir = dir / "bin";
  std::filesystem::create_directories(programDir);
  test::WriteFileBytes(programDir / "korvplay.exe", testing::FakePlayer());
#endif
  // The printed command is read back as a shell reads it.
  const std::filesystem::path place = dir / "bob's recordings";
  // The folder's name has an apostrophe and spaces, so the printed command only works if its paths
  // are quoted properly.
  std::filesystem::create_directories(place / "a folder");
  for (const testing::NamedFile& f : testing::UnplayableFiles()) test::WriteFileBytes(place / f.name, f.bytes);
  const struct {
    const char* file;
    std::string said;  // FILE stands for the file; empty where repair runs
  } cases[] = {
      {"missing.exe", "cannot read FILE: " + NotFoundText()},
      {"empty.exe", "FILE: not a recording (an empty file)"},
      {"a folder", "FILE: not a recording (a folder)"},
      {"note.txt", "FILE: not a recording (text or other data: no container separator)"},
      {"player.exe", "FILE: not a recording (the player without a recording)"},
      {"cut-key.exe", ""},
      {"cut-frames.exe", ""},
      {"interrupted.exe", ""},
      {"killed.exe", ""},
      {"raw.exe", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = U8(place / c.file);
    const ToolRun verify = Tool({"verify", name}, "", player, programDir);
    const ToolRun info = Tool({"info", name}, "", player, programDir);
    EXPECT_EQ(verify.status, 1);
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out, "");
    // The recorder's message first, then what verify and info both tell.
    const std::size_t verifyEnd = verify.out.find('\n') + 1;
    EXPECT_EQ(verify.out.rfind("错误代码:", 0), 0u) << verify.out;
    if (!c.said.empty()) {
      std::string said = c.said;
      said.replace(said.find("FILE"), 4, name);
      EXPECT_EQ(verify.out.substr(verifyEnd), said + "\n");
      // Where no repair is possible, info puts the message and the reason on one line, while
      // verify uses two.
      EXPECT_EQ(std::count(info.err.begin(), info.err.end(), '\n'), 1) << info.err;
      EXPECT_NE(info.err.find(said), std::string::npos) << info.err;
      continue;
    }
    const std::size_t infoEnd = info.err.find('\n') + 1;
    EXPECT_EQ(info.err.substr(0, infoEnd), "korvtool: " + name + ": " + verify.out.substr(0, verifyEnd));
    const std::string hint = verify.out.substr(verifyEnd);
    EXPECT_EQ(info.err.substr(infoEnd), hint);
    const std::size_t at = hint.find("\n  korvtool ");
    ASSERT_NE(at, std::string::npos) << hint;
    // at is the line break before the command, so at + 3 skips it and the two spaces of indent.
    // Searching from at + 1 finds the break that ends the line.
    const std::string command = hint.substr(at + 3, hint.find('\n', at + 1) - at - 3);
    std::vector<std::string> args = ArgsOf(command);
    ASSERT_GE(args.size(), 3u) << command;
    // Drops the program's name, because RunTool takes the arguments without it. After that args[0]
    // is the command, args[1] the input and args[2] the output.
    args.erase(args.begin());
    EXPECT_EQ(args[1], name) << command;
    // Runs the very command that was printed. Should the hint name a wrong option, a placeholder
    // or an unusable path, this repair fails.
    const ToolRun repair = Tool(args, "", player, programDir);
    ASSERT_EQ(repair.status, 0) << command << "\n" << repair.err;
    EXPECT_EQ(Tool({"verify", args[2]}).out, "ok\n") << command;
  }
}

// ---- video ----------------------------------------------------------------

TEST_F(ToolFiles, VideoWithoutFfmpegSaysSo) {
  const std::string file = Put("rec.exe", SmallRecording(Kind::Raw24).File());
  // PATH is empty, so ffmpeg cannot be found even on a machine that has it.
  const ToolRun r = Tool({"video", file, U8(dir / "out.mp4"), "--ffmpeg"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "korvtool: ffmpeg was not found on PATH; install ffmpeg to make videos\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
}

#ifndef _WIN32
TEST_F(ToolFiles, VideoPipesTheComposedFramesIntoFfmpeg) {
  const std::filesystem::path bin = dir / "bin";
  std::filesystem::create_directories(bin);
  const std::string script = "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + U8(dir / "args") + "'\n"
                             "exec /bin/cat > '" + U8(dir / "frames.raw") + "'\n";
  test::WriteFileBytes(bin / "ffmpeg", ToBytes(script));
  // The file was written as plain data; without the permission to execute it could not be started.
  std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);
  const TestRecording rec = SmallRecording(Kind::Raw24);
  const std::string file = Put("rec.exe", rec.File(125));
  const std::string out = U8(dir / "my video.webm");
  // The first folder on PATH does not exist, so the search has to go on to the second. The output
  // name has a space and must still arrive as one argument.
  const ToolRun r = Tool({"video", file, out}, "/nonexistent:" + U8(bin));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "4 frames written to " + out + "\n");

  Bytes frames, args;
  ASSERT_TRUE(ReadWholeFile(dir / "frames.raw", frames));
  Bytes expected;
  // Raw video has no headers or gaps: the pictures follow each other directly, each 40 * 24 * 3 =
  // 2880 bytes, so four make 11520.
  for (const Picture& p : rec.expected) expected.insert(expected.end(), p.bgr.begin(), p.bgr.end());
  EXPECT_EQ(frames, expected);
  ASSERT_TRUE(ReadWholeFile(dir / "args", args));
  const std::string a(args.begin(), args.end());
  // The rate is passed as the fraction 1000/125 and not as a rounded number. Here it is 8 frames a
  // second, but an interval of 120 ms has no whole rate, and a rounded one would drift from the
  // recorded time.
  EXPECT_NE(a.find("-f\nrawvideo\n-pix_fmt\nbgr24\n-s\n40x24\n-framerate\n1000/125\n-i\n-\n"), std::string::npos) << a;
  EXPECT_NE(a.find("libvpx-vp9"), std::string::npos) << a;
  EXPECT_EQ(a.substr(a.size() - out.size() - 1), out + "\n");
}

TEST_F(ToolFiles, VideoReportsAFailingFfmpeg) {
  const std::filesystem::path bin = dir / "bin";
  std::filesystem::create_directories(bin);
  // This program ends without reading its input, so the tool may find the pipe closed while it
  // still writes frames. It has to survive that and report the exit status.
  test::WriteFileBytes(bin / "ffmpeg", ToBytes("#!/bin/sh\nexit 3\n"));
  std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);
  const std::string file = Put("rec.exe", SmallRecording(Kind::Raw24).File());
  const ToolRun r = Tool({"video", file, U8(dir / "o.gif"), "--ffmpeg"}, U8(bin));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "korvtool: ffmpeg failed (exit status 3)\n");
}
#endif

// ---- bad input ------------------------------------------------------------

TEST_F(ToolFiles, BadInputGivesOneLineAndStatusOne) {
  const std::string file = Put("rec.exe", SmallRecording(Kind::Raw24).File());
  const std::string missing = U8(dir / "none.exe");
  // Wrong commands, missing or surplus arguments, bad numbers, unusable paths and unsupported
  // endings. The test looks at the form of the answer and not at which complaint is made, so a row
  // only has to be refused.
  const std::vector<std::vector<std::string>> cases = {
      {"frobnicate"},
      {"verify"},
      {"verify", file, file},
      {"info", file, "--jsn"},
      {"info", missing},
      {"frames", file},
      {"frames", file, U8(dir / "o"), "--every", "0"},
      {"frames", file, U8(dir / "o"), "--every"},
      {"frames", file, U8(dir / "o"), "--scale", "-3"},
      {"frames", file, U8(dir / "o"), "--scale", "12x"},
      {"frames", file, U8(dir / "rec.exe")},
      {"video", file, U8(dir / "o.avi")},
      {"repair", missing, U8(dir / "o.exe"), "--interval", "100", "--size", "8x8", "--player", file},
      {"repair", file, U8(dir / "o.exe"), "--interval", "100", "--player", file},
      {"repair", file, U8(dir / "o.exe"), "--interval", "0", "--size", "8x8", "--player", file},
      {"repair", file, U8(dir / "o.exe"), "--interval", "100", "--size", "8by8", "--player", file},
      {"repair", file, U8(dir / "o.exe"), "--interval", "100", "--size", "0x8", "--player", file},
      {"repair", file, U8(dir / "o.exe"), "--interval", "100", "--size", "99999x99999", "--player", file},
      {"repair", file, U8(dir / "o.exe"), "--interval", "100", "--size", "8x8"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 1) << joined;
    EXPECT_EQ(r.err.rfind("korvtool: ", 0), 0u) << joined << r.err;
    // Exactly one line break: neither a usage text nor a second message may follow the error.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "o.exe"));
}

// Help that was asked for goes to stdout with status 0, also behind a command whose arguments are
// missing. Calling the tool with nothing is an error, so the same usage text goes to stderr with
// status 1.
TEST(ToolUsage, HelpAndNoArguments) {
  const ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: korvtool"), std::string::npos);
  EXPECT_EQ(Tool({"frames", "--help"}).status, 0);
  const ToolRun none = Tool({});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("usage: korvtool"), std::string::npos);
  const ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("korvtool 1.", 0), 0u) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
}

}  // namespace
}  // namespace korv::tool
