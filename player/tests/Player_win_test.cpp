// The real player, run on recordings built from known frames and driven
// through its windows the way a user's clicks reach them.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "format/Separators.h"
#include "player/PlayerIds.h"
#include "player/PlayerImage.h"
#include "testing/BlankPng.h"
#include "testing/FileBytes.h"
#include "testing/GdiPlusPayload_win.h"
#include "testing/MessagePump_win.h"
#include "testing/PlayerProcess_win.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/RecordingRecipe.h"
#include "testing/TempFolder.h"

namespace korv::test {
namespace {

using player::Query;

// What the driver needs to find this player's windows and talk to it; each test hands it to its
// PlayerProcess.
const PlayerWindows kPlayer{player::kMainClass, player::kControlClass, player::kCanvasId,
                            player::kControlBarId, player::kMsgQuery, player::kCmdExit};

constexpr int kTolerance = 24;  // JPEG and bicubic scaling of flat colours

// Any two of these colours differ by far more than kTolerance in some channel, so a probe can't
// pass on the wrong one. The closest pair, yellow and orange, is still 80 apart in green.
const Rgb kRed{220, 30, 30}, kGreen{30, 200, 40}, kBlue{30, 40, 210}, kWhite{240, 240, 240};
const Rgb kYellow{230, 220, 20}, kOrange{240, 140, 20}, kMagenta{200, 40, 200}, kCyan{20, 210, 220},
    kGray{128, 128, 128};

// The middle column and row belong to the right and lower halves: at 800 by 600, x 399 is still
// left and x 400 is right.
Rgb Quadrants(int w, int h, int x, int y) {
  if (y < h / 2) return x < w / 2 ? kRed : kGreen;
  return x < w / 2 ? kBlue : kWhite;
}

// Keeps each channel within 0 to 255; frame 1 is (40, 232, 101). From one frame to the next red
// moves by 40, or by 216 when it wraps, so neighbouring frames are further apart than kTolerance.
Rgb FrameColour(int i) { return {(i * 40) % 256, 255 - (i * 23) % 200, (i * 71 + 30) % 256}; }

// Every colour of the recording appears in big flat blocks, so the scaled
// canvas shows it unmixed at a block's centre.
struct Probe {
  int x, y;
  Rgb colour;
};

::testing::AssertionResult CanvasShows(PlayerProcess& p, int w, int h, const std::vector<Probe>& probes) {
  std::string failures;
  // Painting reaches the screen a little after the command that caused it.
  const bool ok = WaitFor(
      [&] {
        // Each try starts with an empty list, so a failure reports only the probes that missed in
        // the last try, not those that came right in between.
        failures.clear();
        for (const Probe& pr : probes) {
          const Rgb got = p.CanvasPixel(w, h, pr.x, pr.y);
          if (!Near(got, pr.colour, kTolerance)) {
            failures += " at " + std::to_string(pr.x) + "," + std::to_string(pr.y) + " want " +
                        Describe(pr.colour) + " got " + Describe(got);
          }
        }
        return failures.empty();
      },
      5000);
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << failures;
}

// The end must be counted and the play thread gone, so nothing more is painted when the caller
// looks. The count runs over the life of the process: a second play is awaited with 2, not 1.
bool WaitEnded(PlayerProcess& p, LRESULT times) {
  return WaitFor([&] { return p.Query(Query::PlaysEnded) >= times && p.Query(Query::PlayThreadAlive) == 0; }, 60000);
}

// The control window lies over the canvas's lower right corner.
void HideControlWindow(PlayerProcess& p) {
  // The command is a toggle, so sending it while the window is hidden would bring it back. Canvas
  // checks need it out of the way because they read pixels from the screen.
  if (p.Query(Query::ControlVisible)) p.Menu(player::kCmdToggleControl);
}

// Mixes the three payload kinds and two sorts of empty tick in one recording, then checks the
// counters, captions and final picture after playback has ended.
TEST(Player, PlaysPngJpegAndRawDeltasToTheLastFrame) {
  const int w = 800, h = 600;
  RecordingRecipe layout;
  layout.playerImage = PlayerImageBytes();
  layout.width = w;
  layout.height = h;
  layout.intervalMs = 20;
  layout.titleGbk = Utf8ToGbk("正在播放");
  layout.durationMs = 5000;
  layout.keyFrame = MakeRecord({{0, 0, RawPayload(w, h, [&](int x, int y) { return Quadrants(w, h, x, y); })}});
  layout.frames = {
      MakeRecord({{50, 50, PngPayload(200, 150, Solid(kYellow))}}),
      MakeRecord({{500, 60, JpegPayload(200, 150, Solid(kMagenta))}}),
      MakeRecord({}),  // a tick in which nothing changed
      MakeRecord({{60, 380, RawPayload(200, 150, Solid(kCyan))}}),
      {},              // a tick without any bytes
      MakeRecord({{50, 50, PngPayload(200, 150, Solid(kOrange))}, {520, 400, JpegPayload(200, 150, Solid(kGray))}}),
  };
  const auto path = TempFilePath(L"mixed.exe");
  ASSERT_TRUE(WriteRecording(path, layout));

  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  // Counted beside playback: known by the end at the latest.
  ASSERT_TRUE(WaitEnded(p, 1));
  // Both empty ticks count: the record without regions and the entry without bytes, next to four
  // frames that paint.
  EXPECT_EQ(p.Query(Query::FrameCount), 6);

  EXPECT_EQ(p.MainCaption(), L"正在播放 - KorvaneV1.2");
  RECT r{};
  GetWindowRect(p.main, &r);
  EXPECT_EQ(r.right - r.left, w);  // smaller than the screen: its own size
  EXPECT_EQ(r.bottom - r.top, h);
  // 5000 ms shows as 0:5, as the seconds aren't padded to two digits.
  EXPECT_EQ(p.ControlCaption(), L"播放 0:5/0:5");
  EXPECT_EQ(p.ControlProgress(), 100);
  EXPECT_EQ(p.ToolText(player::kToolPlay), L"播放");
  // At the end the position is back at 0 although the progress stays at 100 and the last picture
  // stays on screen.
  EXPECT_EQ(p.Query(Query::CurrentFrame), 0);
  EXPECT_EQ(p.Query(Query::StopFlag), 1);

  HideControlWindow(p);
  // The first four probes are the centres of the painted regions: the one at 500,60 with size 200
  // by 150 is probed at 600,135. The other four lie outside all regions, one in each quadrant of
  // the key frame.
  EXPECT_TRUE(CanvasShows(p, w, h,
                          {{150, 125, kOrange},  // PNG over the earlier PNG
                           {600, 135, kMagenta},
                           {160, 455, kCyan},
                           {620, 475, kGray},
                           {350, 250, kRed},  // key frame where nothing changed
                           {760, 30, kGreen},
                           {30, 580, kBlue},
                           {450, 330, kWhite}}));
}

TEST(Player, LargerRecordingOpensAtScreenFractions) {
  const int w = 2400, h = 1400;
  RecordingRecipe layout;
  layout.playerImage = PlayerImageBytes();
  layout.width = w;
  layout.height = h;
  layout.intervalMs = 10;
  layout.durationMs = 100;
  layout.keyFrame = MakeRecord({{0, 0, PngPayload(w, h, [&](int x, int y) { return Quadrants(w, h, x, y); })}});
  // The one delta covers exactly the lower right quadrant, so yellow there and the key frame's
  // colours elsewhere show that position and size are scaled alike.
  layout.frames = {MakeRecord({{1200, 700, JpegPayload(1200, 700, Solid(kYellow))}})};
  const auto path = TempFilePath(L"large.exe");
  ASSERT_TRUE(WriteRecording(path, layout));

  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  RECT r{};
  GetWindowRect(p.main, &r);
  // The expected size is worked out for a 1920 by 1080 screen and rounds down: 19200 / 11 gives
  // 1745 and 108000 / 111 gives 972. On a screen of another size these numbers don't apply.
  EXPECT_EQ(r.right - r.left, 1920 * 10 / 11);
  EXPECT_EQ(r.bottom - r.top, 1080 * 100 / 111);
  ASSERT_TRUE(WaitEnded(p, 1));
  HideControlWindow(p);
  EXPECT_TRUE(CanvasShows(p, w, h, {{600, 350, kRed}, {1800, 350, kGreen}, {600, 1050, kBlue}, {1800, 1050, kYellow}}));
}

TEST(Player, WithoutDeltaFramesShowsTheKeyFrameAndEndsAtOnce) {
  const int w = 640, h = 480;
  RecordingRecipe layout;
  layout.playerImage = PlayerImageBytes();
  layout.width = w;
  layout.height = h;
  layout.titleGbk = "";  // the empty field still counts as one of the six
  layout.keyFrame = MakeRecord({{0, 0, JpegPayload(w, h, [&](int x, int y) { return Quadrants(w, h, x, y); })}});
  const auto path = TempFilePath(L"keyonly.exe");
  ASSERT_TRUE(WriteRecording(path, layout));

  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  // Even with no frames to show, the play is counted as ended once, so the usual wait works here
  // too.
  ASSERT_TRUE(WaitEnded(p, 1));
  // With an empty title the caption keeps the separator and begins with a space.
  EXPECT_EQ(p.MainCaption(), L" - KorvaneV1.2");
  EXPECT_EQ(p.Query(Query::FrameCount), 0);
  EXPECT_EQ(p.Query(Query::CurrentFrame), 0);
  EXPECT_EQ(p.Query(Query::FramesShown), 0);
  EXPECT_EQ(p.ToolText(player::kToolPlay), L"播放");
  HideControlWindow(p);
  EXPECT_TRUE(CanvasShows(p, w, h, {{160, 120, kRed}, {480, 120, kGreen}, {160, 360, kBlue}, {480, 360, kWhite}}));
}

// Each file is the player image with a different faulty tail. The test checks the message box text
// and that the process then exits with code 1.
TEST(Player, BrokenFilesShowTheirMessage) {
  const Bytes image = PlayerImageBytes();
  const std::string_view container = ContainerSeparator();
  const std::string_view field = FieldSeparator();
  // Appends the parts to the player image as they are, so separators among them stand in the file
  // uncompressed.
  auto with = [&](std::initializer_list<std::string_view> parts) {
    Bytes b = image;
    for (std::string_view s : parts) b.insert(b.end(), s.begin(), s.end());
    return b;
  };
  // Joins the parts before compressing them as one block, so their field separators appear only
  // once the block is unpacked.
  auto compressed = [&](std::initializer_list<std::string_view> parts) {
    Bytes payload;
    for (std::string_view s : parts) payload.insert(payload.end(), s.begin(), s.end());
    return std::string(AsView(Compress(payload)));
  };
  // The numbers in the messages follow the parts found: the bare image is one part, and two
  // container separators make three. Within a compressed block, three terminated fields give 3 and
  // seven give 7, while a block that can't be unpacked gives 0.
  struct Case {
    const wchar_t* name;
    Bytes file;
    std::wstring message;
  } cases[] = {
      {L"plain", image, L"不能载入的播放文件！ 错误:#1"},
      {L"twice", with({container, "x", container, "y"}), L"不能载入的播放文件！ 错误:#3"},
      {L"garbage", with({container, "not a compressed block"}), L"内部错误#0"},
      {L"three", with({container, compressed({"a", field, "b", field, "c", field})}), L"内部错误#3"},
      {L"seven", with({container, compressed({field, field, field, field, field, field, field})}), L"内部错误#7"},
  };
  for (const Case& c : cases) {
    // The names are plain ASCII, so narrowing them character by character loses nothing.
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    const auto path = TempFilePath(std::wstring(L"broken-") + c.name + L".exe");
    ASSERT_TRUE(WriteFileBytes(path, c.file));
    PlayerProcess p(kPlayer);
    ASSERT_TRUE(p.Start(path));
    // There is no WaitReady before this, as a file that fails to load needn't bring up the
    // player's windows. The box has to be closed before the wait for the exit, because it holds
    // the process up.
    EXPECT_EQ(p.WaitMessageBoxText(), c.message);
    p.CloseMessageBoxes();
    DWORD code = 0;
    ASSERT_TRUE(p.WaitExit(20000, &code));
    EXPECT_EQ(code, 1u);
  }
}

// Files that ask for far more memory than they hold: a screen no frame
// bitmap could hold gets the load's message; a picture larger than its
// screen is left out and the rest plays, in bounded memory.
TEST(Player, HostileFilesShowTheLoadMessageOrPlayInBoundedMemory) {
  const int w = 96, h = 64;
  const Bytes key = MakeRecord({{0, 0, RawPayload(w, h, Solid(kGreen))}});
  const Bytes blank = MakeRecord({{0, 0, BlankPng(20000)}});
  struct Case {
    const wchar_t* name;
    int width, height;
    const Bytes* keyFrame;
    const Bytes* frame;
    const wchar_t* message;  // null: it plays
  } cases[] = {
      {L"saturated-size", 2147483647, 2147483647, &key, &key, L"内部错误#0"},
      {L"too-wide", 32769, 64, &key, &key, L"内部错误#0"},
      {L"too-many-pixels", 16384, 16384, &key, &key, L"内部错误#0"},
      {L"huge-region", w, h, &key, &blank, nullptr},
      {L"huge-key-frame", w, h, &blank, &key, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    RecordingRecipe layout;
    layout.playerImage = PlayerImageBytes();
    layout.width = c.width;
    layout.height = c.height;
    layout.keyFrame = *c.keyFrame;
    layout.frames = {*c.frame};
    const auto path = TempFilePath(std::wstring(L"hostile-") + c.name + L".exe");
    ASSERT_TRUE(WriteRecording(path, layout));
    PlayerProcess p(kPlayer);
    ASSERT_TRUE(p.Start(path));
    if (c.message) {
      EXPECT_EQ(p.WaitMessageBoxText(), c.message);
      p.CloseMessageBoxes();
      DWORD code = 0;
      ASSERT_TRUE(p.WaitExit(20000, &code));
      EXPECT_EQ(code, 1u);
      continue;
    }
    ASSERT_TRUE(p.WaitReady());
    ASSERT_TRUE(WaitEnded(p, 1));
    PROCESS_MEMORY_COUNTERS m{};
    m.cb = sizeof m;
    ASSERT_TRUE(GetProcessMemoryInfo(p.process.pi.hProcess, &m, sizeof m));
    std::printf("%ls: peak private %u KiB\n", c.name, static_cast<unsigned>(m.PeakPagefileUsage / 1024));
    EXPECT_LT(m.PeakPagefileUsage, std::size_t{512} << 20);
  }
}

// Many full-picture frames of distinct colours: the picture tells which
// frame is on screen.
RecordingRecipe ColourFrames(int count, int intervalMs) {
  RecordingRecipe layout;
  layout.playerImage = PlayerImageBytes();
  layout.width = 320;
  layout.height = 240;
  layout.intervalMs = intervalMs;
  // Makes the length agree with the frames: 100 frames at 100 ms give 10000 ms, shown as 0:10.
  layout.durationMs = count * intervalMs;
  layout.keyFrame = MakeRecord({{0, 0, PngPayload(320, 240, Solid(kWhite))}});
  // Counts from 1 so that the colour number equals the player's frame position; position 0 is the
  // white key frame.
  for (int i = 1; i <= count; ++i) layout.frames.push_back(MakeRecord({{0, 0, PngPayload(320, 240, Solid(FrameColour(i)))}}));
  return layout;
}

// Pauses first, then runs a chain of seeks in which each step starts where the one before ended.
// After each, position, caption, progress and picture must agree.
TEST(Player, KeysAndTheBarSeekWithPictureCaptionAndProgress) {
  const auto path = TempFilePath(L"seek.exe");
  ASSERT_TRUE(WriteRecording(path, ColourFrames(100, 100)));  // ten seconds
  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  p.Key(VK_SPACE);
  // The play thread must be gone before the first seek, or a frame still on its way could move the
  // position.
  ASSERT_TRUE(WaitFor([&] { return p.Query(Query::PlayThreadAlive) == 0; }));
  EXPECT_EQ(p.Query(Query::StopFlag), 1);
  HideControlWindow(p);

  // The arrow keys move by five seconds, which is 50 frames at 100 ms, and stop at the ends: Left
  // from frame 25 gives 0, not -25. A click at a quarter of the bar gives frame 25, whose 2.5
  // seconds are shown as 0:2.
  enum Action { Home, Left, Right, Bar25, HomeOnControl };
  struct Case {
    Action action;
    LRESULT frame;
    const wchar_t* caption;
    int progress;
  } steps[] = {
      {Home, 0, L"播放 0:0/0:10", 0},      {Right, 50, L"播放 0:5/0:10", 50},   {Right, 100, L"播放 0:10/0:10", 100}, {Left, 50, L"播放 0:5/0:10", 50},
      {Bar25, 25, L"播放 0:2/0:10", 25},   {Left, 0, L"播放 0:0/0:10", 0},      {Bar25, 25, L"播放 0:2/0:10", 25},
      {HomeOnControl, 0, L"播放 0:0/0:10", 0}, {Right, 50, L"播放 0:5/0:10", 50}, {Home, 0, L"播放 0:0/0:10", 0},
  };
  int i = 0;
  for (const Case& c : steps) {
    SCOPED_TRACE(i++);
    switch (c.action) {
      case Home: p.Key(VK_HOME); break;
      case Left: p.Key(VK_LEFT); break;
      case Right: p.Key(VK_RIGHT); break;
      case Bar25: p.ClickBar(0.25); break;
      case HomeOnControl: p.Key(VK_HOME, p.control); break;
    }
    EXPECT_EQ(p.Query(Query::CurrentFrame), c.frame);
    EXPECT_EQ(p.ControlCaption(), c.caption);
    EXPECT_EQ(p.ControlProgress(), c.progress);
    // Position 0 has no frame of its own, so the key frame's white is expected there.
    EXPECT_TRUE(CanvasShows(p, 320, 240, {{160, 120, c.frame == 0 ? kWhite : FrameColour(static_cast<int>(c.frame))}}));
    EXPECT_EQ(p.Query(Query::StopFlag), 1);  // a seek keeps the pause
  }

  // Space plays on from where the seeks left it.
  p.Key(VK_RIGHT);
  // Read after the seek to frame 50, so the difference below covers only frames that were played.
  const LRESULT shown = p.Query(Query::FramesShown);
  p.Key(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return p.Query(Query::CurrentFrame) > 51; }));
  p.Key(VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return p.Query(Query::PlayThreadAlive) == 0; }));
  // Each played frame must move both counters by one. With the position at 53, three frames have
  // been shown since the seek, so none was skipped or shown twice.
  EXPECT_EQ(p.Query(Query::FramesShown) - shown, p.Query(Query::CurrentFrame) - 50);
}

TEST(Player, ThePlayButtonShowsTheStateItIsIn) {
  const auto path = TempFilePath(L"button.exe");
  // Thirty frames at 100 ms give about three seconds, time enough for the first checks to run
  // while it still plays.
  ASSERT_TRUE(WriteRecording(path, ColourFrames(30, 100)));
  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  // Text, image and tooltip are checked together because all three have to change with the play
  // state.
  auto shows = [&](const wchar_t* text, int image, const wchar_t* tip) {
    EXPECT_EQ(p.ToolText(player::kToolPlay), text);
    EXPECT_EQ(p.ToolImage(player::kToolPlay), image);
    EXPECT_EQ(p.ToolTip(player::kToolPlay), tip);
  };
  shows(L"暂停", player::kImagePause, L"暂停播放");
  p.Tool(player::kToolPlay);
  shows(L"播放", player::kImagePlay, L"开始播放");
  p.Key(VK_SPACE);
  shows(L"暂停", player::kImagePause, L"暂停播放");
  ASSERT_TRUE(WaitEnded(p, 1));
  // Reaching the end must switch the button back without a click.
  shows(L"播放", player::kImagePlay, L"开始播放");
}

// Frames of raw full pictures, more than the writer's flush spacing of them.
RecordingRecipe LongRawFrames(std::uint64_t flushSpacing) {
  // A count of zero gives just the key frame and the settings; the frames and the length are
  // filled in below.
  RecordingRecipe layout = ColourFrames(0, 40);
  layout.flushSpacing = flushSpacing;
  // Raw pictures keep the stream large: 320 * 240 * 3 is 230400 bytes of pixels per frame, over
  // 5.5 million for the 24.
  for (int i = 1; i <= 24; ++i) layout.frames.push_back(MakeRecord({{0, 0, RawPayload(320, 240, Solid(FrameColour(i)))}}));
  layout.durationMs = 24 * 40;
  return layout;
}

TEST(Player, PlaysLongRecordingsWithAndWithoutFlushPointsToTheEnd) {
  for (std::uint64_t spacing : {std::uint64_t{0}, UINT64_MAX}) {
    SCOPED_TRACE(spacing == 0 ? "flush points: opened at once, counted beside playback" : "none: counted at open");
    const auto path = TempFilePath(L"long.exe");
    ASSERT_TRUE(WriteRecording(path, LongRawFrames(spacing)));
    PlayerProcess p(kPlayer);
    ASSERT_TRUE(p.Start(path));
    ASSERT_TRUE(p.WaitReady());
    ASSERT_TRUE(WaitEnded(p, 1));
    EXPECT_EQ(p.Query(Query::FrameCountKnown), 1);
    EXPECT_EQ(p.Query(Query::FrameCount), 24);
    EXPECT_EQ(p.Query(Query::FramesShown), 24);
    // The whole recording lasts 24 * 40 = 960 ms, less than a second, so both times read 0:0.
    EXPECT_EQ(p.ControlCaption(), L"播放 0:0/0:0");
    EXPECT_EQ(p.ControlProgress(), 100);
    HideControlWindow(p);
    EXPECT_TRUE(CanvasShows(p, 320, 240, {{160, 120, FrameColour(24)}}));
    // The count lets seeks go anywhere: a click at the middle.
    p.ClickBar(0.5);
    // Half of 24 frames. The picture checked next has to be rebuilt for that frame after the last
    // one was on screen.
    EXPECT_EQ(p.Query(Query::CurrentFrame), 12);
    EXPECT_TRUE(CanvasShows(p, 320, 240, {{160, 120, FrameColour(12)}}));
  }
}

// Opened at its flush point, a long recording is checked whole while it
// plays: a fault found then gives the load's message and code all the same.
TEST(Player, AFaultFoundWhilePlayingShowsTheLoadMessage) {
  RecordingRecipe layout = LongRawFrames(0);
  // The thirteenth of 24 frames, so twelve intact ones, about 2.7 million bytes of pixels, come
  // before the fault.
  Bytes& frame = layout.frames[12];
  const std::string_view field = FieldSeparator();
  frame.insert(frame.begin() + frame.size() / 2, field.begin(), field.end());  // a seventh field
  const auto path = TempFilePath(L"fault.exe");
  ASSERT_TRUE(WriteRecording(path, layout));
  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  // The same text as for the file with seven fields in the broken files test, whether the fault is
  // found at load or during playback. WaitReady is left out because the process may end at any
  // moment.
  EXPECT_EQ(p.WaitMessageBoxText(), L"内部错误#7");
  p.CloseMessageBoxes();
  DWORD code = 0;
  ASSERT_TRUE(p.WaitExit(20000, &code));
  EXPECT_EQ(code, 1u);
}

TEST(Player, PauseLetsExactlyOneMoreFrameThrough) {
  const auto path = TempFilePath(L"pause.exe");
  ASSERT_TRUE(WriteRecording(path, ColourFrames(40, 150)));
  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  HideControlWindow(p);
  ASSERT_TRUE(WaitFor([&] { return p.Query(Query::FramesShown) >= 3; }));

  p.Menu(player::kCmdTogglePlay);
  EXPECT_EQ(p.ToolText(player::kToolPlay), L"播放");
  ASSERT_TRUE(WaitFor([&] { return p.Query(Query::PlayThreadAlive) == 0; }));
  // The count at the moment of pausing. The frame already under way still comes through, so a
  // pause at 3 ends with 4 shown.
  const LRESULT atPause = p.Query(Query::FramesAtPause);
  const LRESULT now = p.Query(Query::CurrentFrame);
  EXPECT_EQ(now, atPause + 1);
  // Playback began at the key frame and nothing was sought, so the number of frames shown and the
  // position are the same.
  EXPECT_EQ(p.Query(Query::FramesShown), now);
  EXPECT_TRUE(CanvasShows(p, 320, 240, {{160, 120, FrameColour(static_cast<int>(now))}}));
  Sleep(600);  // several intervals: nothing else may be shown
  EXPECT_EQ(p.Query(Query::FramesShown), now);

  // Resuming goes on from there, not from the key frame.
  p.Tool(player::kToolPlay);
  EXPECT_EQ(p.ToolText(player::kToolPlay), L"暂停");
  ASSERT_TRUE(WaitFor([&] { return p.Query(Query::FramesShown) > now; }));
  // Still 1: a restart would have shown the key frame again and made it 2.
  EXPECT_EQ(p.Query(Query::KeyFrameShows), 1);
}

TEST(Player, AfterTheEndPlayReplaysFromTheKeyFrame) {
  const auto path = TempFilePath(L"replay.exe");
  // An interval of 0 plays the five frames without delay, which keeps the three plays of this test
  // short.
  ASSERT_TRUE(WriteRecording(path, ColourFrames(5, 0)));
  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  ASSERT_TRUE(WaitEnded(p, 1));
  EXPECT_EQ(p.ToolText(player::kToolPlay), L"播放");
  EXPECT_EQ(p.Query(Query::KeyFrameShows), 1);

  p.Tool(player::kToolPlay);
  EXPECT_EQ(p.Query(Query::KeyFrameShows), 2);
  ASSERT_TRUE(WaitEnded(p, 2));
  // The counters add up over plays: five frames twice give 10 here, and 15 after the third play.
  EXPECT_EQ(p.Query(Query::FramesShown), 10);
  EXPECT_EQ(p.ToolText(player::kToolPlay), L"播放");
  HideControlWindow(p);
  EXPECT_TRUE(CanvasShows(p, 320, 240, {{160, 120, FrameColour(5)}}));

  // The menu's replay restarts at once, also while playing.
  p.Menu(player::kCmdReplay);
  EXPECT_EQ(p.Query(Query::KeyFrameShows), 3);
  ASSERT_TRUE(WaitEnded(p, 3));
  EXPECT_EQ(p.Query(Query::FramesShown), 15);
}

// Menu commands and toolbar clicks act on the same two switches. Turning one on turns the other
// off, and using the one that is on turns it off again.
TEST(Player, SpeedButtonsKeepAtMostOneChecked) {
  const auto path = TempFilePath(L"speed.exe");
  ASSERT_TRUE(WriteRecording(path, ColourFrames(3, 300)));
  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  enum Step { MenuSlow, MenuFast, ClickSlow, ClickFast };
  struct Case {
    Step step;
    bool slow, fast;
    // The wait is the interval of 300 plus the delta and never below zero: slow gives 800, fast
    // would give -200 and so gives 0. Each row starts from the state the row before left.
    LRESULT delta, wait;
  } steps[] = {
      {MenuFast, false, true, -500, 0},  // interval below 500: no delay at all
      {MenuSlow, true, false, 500, 800},
      {MenuSlow, false, false, 0, 300},
      {ClickFast, false, true, -500, 0},
      {ClickSlow, true, false, 500, 800},
      {ClickSlow, false, false, 0, 300},
      {ClickSlow, true, false, 500, 800},
      {MenuFast, false, true, -500, 0},
      {ClickFast, false, false, 0, 300},
  };
  int i = 0;
  for (const Case& c : steps) {
    SCOPED_TRACE(i++);
    switch (c.step) {
      case MenuSlow: p.Menu(player::kCmdSlowDown); break;
      case MenuFast: p.Menu(player::kCmdSpeedUp); break;
      case ClickSlow: p.ClickCheckTool(player::kToolSlow); break;
      case ClickFast: p.ClickCheckTool(player::kToolFast); break;
    }
    EXPECT_EQ(p.ToolChecked(player::kToolSlow), c.slow);
    EXPECT_EQ(p.ToolChecked(player::kToolFast), c.fast);
    EXPECT_EQ(p.Query(Query::SpeedDelta), c.delta);
    EXPECT_EQ(p.Query(Query::FrameWait), c.wait);
  }
}

TEST(Player, AutoExitClosesThePlayerAfterTheLastFrame) {
  const auto path = TempFilePath(L"autoexit.exe");
  ASSERT_TRUE(WriteRecording(path, ColourFrames(4, 100)));
  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  p.Menu(player::kCmdTogglePlay);  // hold it so the switch is set before the end
  ASSERT_TRUE(WaitFor([&] { return p.Query(Query::PlayThreadAlive) == 0; }));
  p.Menu(player::kCmdAutoExit);
  EXPECT_EQ(p.Query(Query::AutoExit), 1);
  p.Menu(player::kCmdTogglePlay);
  // Starts at a value the test doesn't expect, so the 0 checked below must have come from the
  // process. No exit command is sent; the player has to close by itself.
  DWORD code = 99;
  ASSERT_TRUE(p.WaitExit(30000, &code));
  EXPECT_EQ(code, 0u);
}

TEST(Player, ClosingTheControlWindowOnlyHidesIt) {
  const auto path = TempFilePath(L"control.exe");
  ASSERT_TRUE(WriteRecording(path, ColourFrames(3, 100)));
  PlayerProcess p(kPlayer);
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());

  RECT m{}, c{};
  GetWindowRect(p.main, &m);
  GetWindowRect(p.control, &c);
  // The control window sits 5 pixels in from the right edge and 30 up from the bottom: with the
  // main window's right edge at 800 and a control window 300 wide, its left edge is at 495.
  EXPECT_EQ(c.left, m.right - (c.right - c.left) - 5);
  EXPECT_EQ(c.top, m.bottom - (c.bottom - c.top) - 30);

  SendMessageW(p.control, WM_CLOSE, 0, 0);
  // Still a window but no longer visible: closing must not destroy it, or the toggle command below
  // would have nothing to show.
  EXPECT_TRUE(IsWindow(p.control));
  EXPECT_FALSE(IsWindowVisible(p.control));
  EXPECT_EQ(p.Query(Query::ControlVisible), 0);
  p.Menu(player::kCmdToggleControl);
  EXPECT_TRUE(IsWindowVisible(p.control));

  // Moving the main window takes the control window along.
  SetWindowPos(p.main, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Both rectangles are read again on each try, since the expected place depends on where the main
  // window is now. The left edge at 120 confirms that the move itself has happened.
  EXPECT_TRUE(WaitFor([&] {
    GetWindowRect(p.main, &m);
    GetWindowRect(p.control, &c);
    return m.left == 120 && c.left == m.right - (c.right - c.left) - 5 && c.top == m.bottom - (c.bottom - c.top) - 30;
  }, 5000));

  // The exit command closes both.
  p.Tool(player::kToolExit);
  DWORD code = 99;
  ASSERT_TRUE(p.WaitExit(20000, &code));
  EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace korv::test
