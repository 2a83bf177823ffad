// trim, cut and redact through the tool's entry point, on recordings of
// known pictures: what each output shows, frame by frame, against what the
// input shows.
#include <gtest/gtest.h>

#include <sstream>

#include "format/FrameRecordReader.h"
#include "format/RecordingFile.h"
#include "testing/FileBytes.h"
#include "testing/TempFolder.h"
#include "tools/korvtool/EditArgs.h"
#include "export/FrameComposer.h"
#include "tools/korvtool/RegionEncoding.h"
#include "tools/korvtool/TestRecording.h"
#include "tools/korvtool/Tool.h"

namespace korv::tool {
namespace {

using testing::Kind;
using testing::Rect;
using testing::TestRecording;

// What one command left behind: its exit status and the text of both streams.
struct ToolRun {
  int status = 0;
  std::string out, err;
};

// Runs the command inside the test process through RunTool, with both streams caught in strings,
// so that no program is started and error texts can be compared.
ToolRun Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ToolIo io{out, err, false, [](const char*) { return std::string(); }, {}, {}};
  ToolRun r;
  r.status = RunTool(args, io);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// u8string gives char8_t elements, while the tool takes its arguments as std::string; the bytes
// are copied over unchanged.
std::string U8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// Ten delta frames at 100 ms: changes all over a 64x48 screen, one empty
// tick, one tick without bytes.
TestRecording TenFrames(Kind kind) {
  TestRecording rec(64, 48, kind, 7, kind == Kind::Jpeg);
  // A Rect holds left, top, right and bottom edges, not a size: the last one, 40,24 to 56,40, is
  // 16x16 pixels.
  const Rect changes[] = {{0, 0, 16, 16},  {8, 8, 40, 24}, {32, 16, 64, 48}, {16, 24, 48, 40},
                          {0, 32, 32, 48}, {24, 0, 64, 16}, {0, 0, 64, 48},  {40, 24, 56, 40}};
  // Painted changes become frames 1 to 4, 6, 7, 9 and 10. Frame 5 has no regions and frame 8 is
  // the tick without bytes, so pictures 5 and 8 look like the ones before them. The cases below
  // count on these ten frames.
  for (std::size_t i = 0; i < 8; ++i) {
    rec.Paint(changes[i], 20 + static_cast<std::uint32_t>(i));
    rec.AddFrame({changes[i]});
    if (i == 3) rec.AddFrame({});
    if (i == 5) rec.AddEmptyTick();
  }
  return rec;
}

struct Composed {
  LoadedRecording recording;
  std::vector<Picture> pictures;  // [0] the key frame, [i] after frame i
};

// Loads a file and keeps a copy of every picture it shows. A load error is only noted, not thrown,
// so the callers check the number of pictures before they index them.
Composed Compose(const Bytes& file) {
  Composed c;
  LoadResult loaded = LoadRecording(file.data(), file.size());
  EXPECT_EQ(loaded.error, LoadError::None);
  c.recording = std::move(loaded.recording);
  auto decoder = MakePictureDecoder();
  ComposeRecording(c.recording, *decoder, [](std::size_t) { return true; }, [&](std::size_t, const Picture& p) {
    c.pictures.push_back(p);
    return true;
  });
  return c;
}

// A recorded time that is not frames x interval, as older recorders wrote.
Bytes FileOf(const TestRecording& rec) { return rec.File(100, "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5", 1037); }

bool IsLossy(Kind kind) { return kind == Kind::Jpeg; }

// Pictures equal, or for JPEG close on average: encoding it again moves
// single pixels further.
void ExpectShows(const Picture& now, const Picture& was, Kind kind, std::size_t j) {
  // The assertion leaves this function when the sizes differ, because the loop below indexes both
  // pictures by the size of one.
  ASSERT_EQ(now.bgr.size(), was.bgr.size()) << "picture " << j;
  if (!IsLossy(kind)) {
    EXPECT_EQ(testing::MaxDifference(now, was), 0) << "picture " << j;
    return;
  }
  double sum = 0;
  for (std::size_t i = 0; i < now.bgr.size(); ++i) sum += std::abs(now.bgr[i] - was.bgr[i]);
  // The mean is taken over all channel bytes, 9216 for a 64x48 picture, so a single byte that is
  // off by 60 adds less than 0.01.
  EXPECT_LE(sum / now.bgr.size(), 3.0) << "picture " << j;
}

// What each region of a record holds under the box is black: the
// pictures beneath are gone from the file, not just painted over.
void ExpectNothingUnderTheBox(const Bytes& record, const Rect& box, Kind kind, std::size_t j) {
  auto decoder = MakePictureDecoder();
  for (const RecordRegion& r : ParseFrameRecord(record.data(), record.size()).regions) {
    const Bytes payload = CompletePayload(r.payload, r.payloadSize);
    Picture p;
    // A region without a payload, or with one that does not decode, shows no pixels and is passed
    // over.
    if (!r.payload || !decoder->Decode(payload.data(), payload.size(), p)) continue;
    double sum = 0;
    std::size_t n = 0;
    // The loops walk the overlap of box and region in screen coordinates, and the region's corner
    // is subtracted to index its own picture. For a region at 8,8 and a box that starts at 10,12
    // the first pixel read is column 2, row 4.
    for (std::int32_t y = std::max(box.top, r.y); y < std::min(box.bottom, r.y + p.height); ++y) {
      for (std::int32_t x = std::max(box.left, r.x); x < std::min(box.right, r.x + p.width); ++x, ++n) {
        for (int ch = 0; ch < 3; ++ch) sum += p.Row(y - r.y)[(x - r.x) * 3 + ch];
      }
    }
    // A region that misses the box leaves n at zero and is not judged, which also avoids a
    // division by zero. JPEG gets a small allowance because it codes pixels in blocks, and a block
    // across the box's edge carries some of its surroundings into the black.
    if (n) EXPECT_LE(sum / (3.0 * n), IsLossy(kind) ? 8.0 : 0.0) << "a region of record " << j << " at " << r.x << "," << r.y;
  }
}

class EditFiles : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    test::WriteFileBytes(dir / name, bytes);
    return U8(dir / name);
  }
  // Runs the command on IN into a fresh OUT and checks that it verifies.
  Composed Edit(std::vector<std::string> args, const std::string& in, const std::string& out) {
    // IN and OUT go in right after the command's name: trim --from 0.3 becomes trim IN OUT --from
    // 0.3. The arguments are taken by value, so the caller's table of cases stays as it was.
    args.insert(args.begin() + 1, {in, out});
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tool({"verify", out}).out, "ok\n");
    return Compose(test::ReadFileBytes(PathFromUtf8(out)));
  }
  // The folder must be declared before dir, which is initialised from its path. Each test has its
  // own fixture object and so its own folder object.
  const test::TempFolder folder{"edits"};
  const std::filesystem::path dir = folder.path();
};

// Decimals are cut and not rounded, so 0.1259 gives 125. "1." and "1:" fail on an empty part,
// "1e3" and "1,5" on a character that is no digit, and "1:75" because seconds after minutes must
// stay below 60, though "90" alone is fine.
TEST(EditArgs, TimesAsSecondsOrMinutesAndSeconds) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"0", 0},           {"12", 12000},    {"12.5", 12500},   {"0.125", 125}, {"0.1259", 125},
      {"1:05", 65000},    {"1:05.5", 65500}, {"1:02:05", 3725000}, {"90", 90000},
      {"", std::nullopt}, {"-1", std::nullopt}, {"1:75", std::nullopt}, {"1:2:3:4", std::nullopt},
      {"1.", std::nullopt}, {"a", std::nullopt}, {"1:", std::nullopt}, {"1e3", std::nullopt}, {"1,5", std::nullopt},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(ParseTime(text), ms) << text;
}

// A picture encoded at a known quality must give exactly that number back, from the estimator
// itself and through KindOfPayload.
TEST(RegionEncoding, JpegQualityIsReadFromTheTables) {
  const Picture picture = testing::Pattern(32, 16, 3, true);
  for (int quality : {5, 10, 30, 50, 75, 90, 100}) {
    const Bytes jpeg = EncodeRegion(picture, RegionKind{RegionKind::Type::Jpeg, quality, 24});
    EXPECT_EQ(EstimateJpegQuality(jpeg.data(), jpeg.size()), quality);
    EXPECT_EQ(KindOfPayload(jpeg.data(), jpeg.size()).quality, quality);
  }
}

// The boxes miss by one pixel: 60 + 5 is 65 on a width of 64, and 40 + 9 is 49 on a height of 48.
// The cut from 0:01 to 1 is refused because both times are the end, frame 10, and only redact may
// start there.
TEST_F(EditFiles, ArgumentsThatDoNotFitAreRefusedAndNothingIsWritten) {
  const std::string in = Put("in.exe", TenFrames(Kind::Raw24).File());  // 1 s, 64x48
  const std::string text = Put("notes.exe", ToBytes(std::string_view("just some text\n")));
  const std::string out = U8(dir / "out.exe");
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of the one error line
  } cases[] = {
      {{"trim", in}, "trim needs IN and OUT.exe"},
      {{"trim", in, out, "--from", "1:75"}, "--from needs a time"},
      {{"trim", in, out, "--to", "abc"}, "--to needs a time"},
      {{"trim", in, out, "--to", "1.5"}, "--to 1.5 s lies beyond the end of " + in + " (1 s, 10 frames of 100 ms)"},
      {{"trim", in, out, "--from", "0.6", "--to", "0.4"}, "--from 0.6 s lies after --to 0.4 s"},
      {{"trim", in, out, "--box", "1,1,1,1"}, "unknown option --box"},
      {{"cut", in, out, "--from", "0.2"}, "needs --to T"},
      {{"cut", in, out, "--from", "0.2", "--to", "0.25"}, "lie within one frame of 100 ms: nothing to cut"},
      {{"cut", in, out, "--from", "0:01", "--to", "1"}, "nothing to cut"},
      {{"redact", in, out}, "needs --box X,Y,W,H"},
      {{"redact", in, out, "--box", "1,2,3"}, "--box needs X,Y,W,H in whole pixels"},
      {{"redact", in, out, "--box", "-1,2,3,4"}, "--box needs X,Y,W,H in whole pixels"},
      {{"redact", in, out, "--box", "1,2,0,4"}, "at least one pixel"},
      {{"redact", in, out, "--box", "60,0,5,5"}, "--box 60,0,5,5 reaches outside the recorded screen (64x48)"},
      {{"redact", in, out, "--box", "0,40,5,9"}, "reaches outside the recorded screen"},
      {{"redact", in, out, "--box", "0,0,5,5", "--from", "0.3", "--to", "0.35"}, "nothing to redact"},
      {{"redact", in, out, "--box", "0,0,5,5", "--from", "2"}, "lies beyond the end"},
      {{"trim", text, out}, "not a recording"},
      {{"cut", U8(dir / "missing.exe"), out, "--from", "0", "--to", "1"}, "cannot read"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 1) << joined;
    // Exactly one newline means one error line, with no second message from a later step.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << joined << "\n" << r.err;
    EXPECT_EQ(r.out, "") << joined;
    // Neither OUT nor its temporary neighbour may exist, so a refusal has to come before the
    // output is opened or clean up after itself.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.exe")) << joined;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.exe.editing")) << joined;
  }
}

// Cutting 0.2 to 0.6 s keeps pictures 0 and 1 and goes on with picture 6, so output picture 2
// shows input picture 6 and six frames remain. Cutting up to the end still closes on picture 10,
// and trimming from the end leaves that picture alone, with no delta frames.
TEST_F(EditFiles, TrimAndCutKeepTheirFramesAndTime) {
  struct Case {
    std::vector<std::string> args;
    std::size_t frames;
    // Output picture j shows input picture shown(j).
    std::function<std::size_t(std::size_t)> shown;
  } cases[] = {
      {{"trim", "--from", "0.3", "--to", "0:0.7"}, 4, [](std::size_t j) { return j + 3; }},
      {{"trim", "--from", "0.35"}, 7, [](std::size_t j) { return j + 3; }},
      {{"trim", "--to", "0.5"}, 5, [](std::size_t j) { return j; }},
      {{"trim", "--from", "1"}, 0, [](std::size_t j) { return j + 10; }},
      {{"trim"}, 10, [](std::size_t j) { return j; }},
      {{"cut", "--from", "0.2", "--to", "0.6"}, 6, [](std::size_t j) { return j < 2 ? j : j + 4; }},
      {{"cut", "--from", "0", "--to", "0.4"}, 6, [](std::size_t j) { return j + 4; }},
      {{"cut", "--from", "0.5", "--to", "1"}, 5, [](std::size_t j) { return j < 5 ? j : j + 5; }},
  };
  for (Kind kind : {Kind::Raw24, Kind::Raw16, Kind::Raw8, Kind::Raw1, Kind::Png, Kind::Jpeg}) {
    const std::string tag = "k" + std::to_string(static_cast<int>(kind));
    const std::string in = Put(tag + ".exe", FileOf(TenFrames(kind)));
    const Composed before = Compose(test::ReadFileBytes(PathFromUtf8(in)));
    // Ten frames and the key frame. The lookups through shown(j) below reach up to index 10.
    ASSERT_EQ(before.pictures.size(), 11u);
    int n = 0;
    for (const Case& c : cases) {
      std::string joined = tag;
      for (const auto& a : c.args) joined += " " + a;
      SCOPED_TRACE(joined);
      // The running number gives each case its own output file, so no result can come from an
      // earlier case.
      const Composed after = Edit(c.args, in, U8(dir / (tag + "-" + std::to_string(++n) + ".exe")));
      const LoadedRecording& r = after.recording;
      EXPECT_EQ(r.frames.size(), c.frames);
      // The input records 1037 ms, but trim and cut write frames x interval, so even a trim
      // without options gives 1000.
      EXPECT_EQ(r.durationMs, static_cast<std::int32_t>(c.frames) * 100);
      EXPECT_EQ(r.intervalMs, 100);
      EXPECT_EQ(r.title, before.recording.title);
      ASSERT_EQ(after.pictures.size(), c.frames + 1);
      for (std::size_t j = 0; j <= c.frames; ++j) ExpectShows(after.pictures[j], before.pictures[c.shown(j)], kind, j);
      // The frames that follow the cut go on byte for byte.
      for (std::size_t j = 1; j <= c.frames; ++j) {
        const std::size_t from = c.shown(j);
        // A bridge is the frame that jumps over the removed stretch. For the cut from 0.2 to 0.6 s
        // that is frame 2: shown(1) + 1 is 2, but shown(2) is 6. It has no counterpart in the
        // input, so its bytes are not compared.
        const bool bridge = c.args[0] == "cut" && c.shown(j - 1) + 1 != from;
        if (!bridge) EXPECT_EQ(r.frames[j - 1], before.recording.frames[from - 1]) << "frame " << j;
      }
    }
  }
}

// Covered pictures must be black inside the box and unchanged outside it; the others must match
// the input whole, so the box has to vanish again after its stretch.
TEST_F(EditFiles, RedactBlackensTheBoxInEveryPictureOfItsStretchAndNothingElse) {
  const Rect box{10, 12, 42, 30};  // x 10, y 12, 32x18: meets most of the changes
  struct Case {
    // Both ends are inclusive. At 100 ms, 0.25 to 0.75 s rounds down to 2 and 7, and the picture
    // at the end time is left out, which gives 2 to 6. Without --to the last picture, 10, is
    // covered too.
    std::vector<std::string> times;
    std::size_t first, last;  // the pictures that show the box
  } cases[] = {
      {{}, 0, 10},
      {{"--from", "0.25", "--to", "0.75"}, 2, 6},
      {{"--from", "0.4"}, 4, 10},
      {{"--to", "0.3"}, 0, 2},
  };
  for (Kind kind : {Kind::Raw24, Kind::Raw32, Kind::Raw16, Kind::Raw8, Kind::Raw4, Kind::Raw1, Kind::Png, Kind::Jpeg}) {
    const std::string tag = "r" + std::to_string(static_cast<int>(kind));
    const std::string in = Put(tag + ".exe", FileOf(TenFrames(kind)));
    const Composed before = Compose(test::ReadFileBytes(PathFromUtf8(in)));
    // Makes sure the input's time is not frames x interval, or the duration check below could not
    // tell a kept time from a computed one.
    ASSERT_EQ(before.recording.durationMs, 1037);
    int n = 0;
    for (const Case& c : cases) {
      // The same rectangle as box above, here as corner and size: 42 - 10 is 32 and 30 - 12 is 18.
      // The two must be changed together.
      std::vector<std::string> args = {"redact", "--box", "10,12,32,18"};
      args.insert(args.end(), c.times.begin(), c.times.end());
      std::string joined = tag;
      for (const auto& a : args) joined += " " + a;
      SCOPED_TRACE(joined);
      const Composed after = Edit(args, in, U8(dir / (tag + "-" + std::to_string(++n) + ".exe")));
      ASSERT_EQ(after.pictures.size(), before.pictures.size());
      EXPECT_EQ(after.recording.durationMs, before.recording.durationMs);
      for (std::size_t j = 0; j < after.pictures.size(); ++j) {
        const bool covered = j >= c.first && j <= c.last;
        int boxWorst = 0;
        Picture rest = after.pictures[j];  // the box taken from the input: the rest must match
        for (std::int32_t y = 0; y < 48; ++y) {
          for (std::int32_t x = 0; x < 64; ++x) {
            const bool inBox = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            // In a picture outside the stretch nothing is copied into rest, so the comparison
            // below covers the box area as well.
            if (!inBox || !covered) continue;
            for (int ch = 0; ch < 3; ++ch) {
              boxWorst = std::max<int>(boxWorst, after.pictures[j].Row(y)[x * 3 + ch]);
              rest.Row(y)[x * 3 + ch] = before.pictures[j].Row(y)[x * 3 + ch];
            }
          }
        }
        // Black is exact here for JPEG too, unlike the check of the single regions. In an
        // uncovered picture boxWorst stays 0 and this passes without saying anything.
        EXPECT_EQ(boxWorst, 0) << "picture " << j << ": the box is not solid black";
        if (covered) {
          // Picture 0 comes from the key frame and picture j from delta frame j - 1.
          const Bytes& record = j == 0 ? after.recording.keyFrame : after.recording.frames[j - 1];
          ExpectNothingUnderTheBox(record, box, kind, j);
        }
        ExpectShows(rest, before.pictures[j], kind, j);
      }
    }
  }
}

// With one path for IN and OUT, the input must stay readable until every frame is taken and must
// be closed before it is replaced.
TEST_F(EditFiles, AnEditOntoItsOwnInputReplacesIt) {
  const TestRecording rec = TenFrames(Kind::Png);
  const std::string file = Put("same.exe", rec.File());
  const ToolRun r = Tool({"trim", file, file, "--from", "0.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  // From 0.5 s on, pictures 5 to 10 remain: one key frame and five delta frames of 100 ms. The
  // half second shows as 0:0, hence the milliseconds beside it.
  EXPECT_EQ(r.out, "wrote " + file + " with 5 delta frames, 0:0 (500 ms)\n");
  EXPECT_EQ(Tool({"verify", file}).out, "ok\n");
  EXPECT_EQ(Compose(test::ReadFileBytes(PathFromUtf8(file))).recording.frames.size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(dir / "same.exe.editing"));
}

}  // namespace
}  // namespace korv::tool
