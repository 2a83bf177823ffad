// Throughput of `korvtool frames` on 1920x1080 recordings: typing-sized
// deltas (a glyph and the cursor per frame) and full-screen deltas. Prints
// frames per second for composing alone and for the whole command (compose,
// PNG encode, write).
//   korvtool_bench [TYPING_FRAMES] [FULL_FRAMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "export/FrameComposer.h"
#include "format/RecordingFile.h"
#include "testing/FileBytes.h"
#include "testing/TempFolder.h"
#include "tools/korvtool/TestRecording.h"
#include "tools/korvtool/Tool.h"

namespace {

using namespace korv;
using namespace korv::tool;
using korv::tool::testing::Kind;
using korv::tool::testing::TestRecording;

// Builds recordings in memory, one small or one full-screen change per step, and times each twice:
// composed directly from the loaded data, then through the whole command on a file in a temporary
// folder. Measure prints one line per recording. A failed load or command shows only in that text,
// as main returns 0 either way.
constexpr int kW = 1920, kH = 1080;

// Steps 12 pixels a frame and starts a new line every 120: frame 119 is at x = 1628, y = 300,
// frame 120 at x = 200, y = 324. Up to 3840 frames stay inside the picture; beyond that the second
// rectangle passes the bottom edge.
TestRecording Typing(Kind kind, int frames) {
  TestRecording rec(kW, kH, kind, 1);
  for (int i = 0; i < frames; ++i) {
    const int x = 200 + (i % 120) * 12, y = 300 + (i / 120) * 24;
    rec.Paint({x, y, x + 16, y + 24}, 100 + i);
    rec.AddFrame({{x, y, x + 16, y + 24}, {x + 8, y, x + 40, y + 32}});
  }
  return rec;
}

TestRecording FullScreen(Kind kind, int frames) {
  TestRecording rec(kW, kH, kind, 2);
  for (int i = 0; i < frames; ++i) {
    rec.Paint({0, 0, kW, kH}, 500 + i);
    rec.AddFrame({{0, 0, kW, kH}});
  }
  return rec;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Measure(const char* name, const TestRecording& rec) {
  const Bytes file = rec.File();
  const LoadResult loaded = LoadRecording(file.data(), file.size());
  if (loaded.error != LoadError::None) {
    std::printf("%s: could not load\n", name);
    return;
  }
  const std::size_t frames = loaded.recording.frames.size() + 1;
  auto decoder = MakePictureDecoder();
  auto t0 = std::chrono::steady_clock::now();
  // Both callbacks accept everything and the second drops the picture, so no encoding or writing
  // enters this time. Loading and making the decoder are already done.
  ComposeRecording(loaded.recording, *decoder, [](std::size_t) { return true; },
                   [](std::size_t, const Picture&) { return true; });
  const double compose = Seconds(std::chrono::steady_clock::now() - t0);

  const korv::test::TempFolder dir("korvtool-bench");
  korv::test::WriteFileBytes(dir / "rec.exe", file);
  std::ostringstream out, err;
  ToolIo io{out, err, false, [](const char*) { return std::string(); }, {}, {}};
  // The clock starts after the recording is on disk. The command gets only paths, so its time
  // includes reading and loading the file.
  t0 = std::chrono::steady_clock::now();
  const int status = RunTool({"frames", (dir / "rec.exe").string(), (dir / "out").string()}, io);
  const double command = Seconds(std::chrono::steady_clock::now() - t0);
  std::printf("%-28s %5zu frames  compose %8.1f fps  frames command %7.1f fps%s\n", name, frames,
              frames / compose, frames / command, status ? "  (command failed)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int typing = argc > 1 ? std::atoi(argv[1]) : 300;
  const int full = argc > 2 ? std::atoi(argv[2]) : 20;
  std::printf("korvtool frames, %dx%d\n", kW, kH);
  // Each pair uses the same rectangles and differs only in how the pictures are stored, so its two
  // lines compare directly.
  Measure("typing deltas, PNG", Typing(Kind::Png, typing));
  Measure("typing deltas, raw 16-bit", Typing(Kind::Raw16, typing));
  Measure("full-screen deltas, PNG", FullScreen(Kind::Png, full));
  Measure("full-screen deltas, raw 24", FullScreen(Kind::Raw24, full));
  return 0;
}
