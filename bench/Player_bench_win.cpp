// The real player on large recordings: load time and peak memory against the
// payload size, and the frame rate of the play loop at interval 0 in stretch
// mode for typing-sized and full-screen deltas.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <filesystem>

#include "player/PlayerIds.h"
#include "player/PlayerImage.h"
#include "testing/GdiPlusPayload_win.h"
#include "testing/MessagePump_win.h"
#include "testing/PlayerProcess_win.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/RecordingRecipe.h"
#include "testing/TempFolder.h"

using namespace korv;
using namespace korv::test;
using player::Query;

namespace {

// Writes recordings that carry the real player, starts each file as a process of its own and
// measures it from outside. DesktopRecording gives both benchmarks their common settings and key
// frame; LoadBench adds raw regions and reads the process's memory counters, while FpsBench adds
// the frames main hands it and times replays by polling the player. Both wait for the player to be
// ready before they query it, and wait for its exit before they delete the file, because Windows
// does not delete a running executable.
constexpr int kW = 1920, kH = 1080;

const PlayerWindows kPlayer{player::kMainClass, player::kControlClass, player::kCanvasId,
                            player::kControlBarId, player::kMsgQuery, player::kCmdExit};

// Seconds on the performance counter's own scale, so only the difference of two calls means
// anything.
double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// The same coordinates give the same value on every run, which keeps the pictures repeatable. The
// casts to unsigned make the overflow in the products wrap by definition.
std::uint32_t Hash(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  return h * 0x5bd1e995u;
}

// The ink test comes before the plain window colours, so dark 2 x 2 blocks lie on top of them:
// about one block in four, in 14 of every 22 rows and 360 of every 400 columns. A new seed shifts
// the hash and so changes the text, and it also moves the blue of the background by 7.
Rgb Desktop(int x, int y, int seed) {
  const bool window = x > 200 && x < 1400 && y > 100 && y < 900;
  if (window && (y % 22) < 14 && (x % 400) < 360 && (Hash(x / 2 + seed, y / 2) & 3) == 0) return {32, 32, 32};
  if (window) return y < 130 ? Rgb{48, 96, 160} : Rgb{244, 244, 244};
  return {x * 255 / kW, y * 255 / kH, (128 + seed * 7) % 256};
}

// Seed 0 is kept for this picture; the full-screen deltas start at seed 1, so even the first of
// them differs from it.
Bytes KeyFrame() {
  return MakeRecord({{0, 0, PngPayload(kW, kH, [](int x, int y) { return Desktop(x, y, 0); })}});
}

// A screen-sized recording of the real player that starts on the desktop.
RecordingRecipe DesktopRecording(int intervalMs, int durationMs) {
  RecordingRecipe layout;
  layout.width = kW;
  layout.height = kH;
  layout.intervalMs = intervalMs;
  layout.durationMs = durationMs;
  layout.keyFrame = KeyFrame();
  layout.playerImage = PlayerImageBytes();
  return layout;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

void LoadBench() {
  // 3200 raw regions of 148 x 148 at 24 bits: 200 MiB of frame stream, about
  // half of it noise so that the payload does not shrink to nothing.
  RecordingRecipe layout = DesktopRecording(1000, 3200 * 1000);
  std::size_t stream = 0;
  for (int i = 0; i < 3200; ++i) {
    // The modulus keeps the whole region on the screen: x is at most 1771, and 1771 + 148 = 1919.
    // For i = 50, x is 1850 % 1772 = 78.
    layout.frames.push_back(MakeRecord({{(i * 37) % (kW - 148), (i * 53) % (kH - 148),
                                       RawPayload(148, 148, [i](int x, int y) {
                                         const std::uint32_t h = Hash(x + i, y);
                                         return Rgb{x, static_cast<int>(h & 0xFF), (y * 2) % 256};
                                       })}}));
    stream += layout.frames.back().size() + 14;
  }
  const auto path = TempFilePath(L"bench-load.exe");
  const double t0 = Now();
  if (!WriteRecording(path, layout)) {
    std::printf("load: could not write the recording\n");
    return;
  }
  const double built = Now() - t0;
  // Clearing frees the records and shrinking gives back the vector's own array, so this process no
  // longer holds the frame stream while the player loads. The size needed for the report is
  // already in stream.
  layout.frames.clear();
  layout.frames.shrink_to_fit();
  const auto fileSize = std::filesystem::file_size(path);

  PlayerProcess p(kPlayer);
  const double s = Now();
  if (!p.Start(path) || !p.WaitReady()) {
    std::printf("load: the player did not come up\n");
    return;
  }
  const double loadSeconds = Now() - s;
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  // Must run while the player is alive and before the exit command; the peaks cover its life up to
  // this call.
  GetProcessMemoryInfo(p.process.pi.hProcess, &pmc, sizeof pmc);
  std::printf("load: frame stream %.1f MiB, recording file %.1f MiB (built in %.1f s)\n", MiB(stream),
              MiB(static_cast<double>(fileSize)), built);
  std::printf("load: %.2f s from start to playing; peak working set %.1f MiB, peak private %.1f MiB "
              "(%.2f x the frame stream)\n",
              loadSeconds, MiB(pmc.PeakWorkingSetSize), MiB(pmc.PeakPagefileUsage),
              static_cast<double>(pmc.PeakPagefileUsage) / static_cast<double>(stream));
  std::error_code ec;
  p.Menu(player::kCmdExit);
  p.WaitExit(30000);
  std::filesystem::remove(path, ec);
}

void FpsBench(const char* name, const std::vector<Bytes>& frames) {
  RecordingRecipe layout = DesktopRecording(0, 1000);
  layout.frames = frames;
  const auto path = TempFilePath(L"bench-fps.exe");
  if (!WriteRecording(path, layout)) return;
  PlayerProcess p(kPlayer);
  if (!p.Start(path) || !p.WaitReady()) {
    std::printf("%s: the player did not come up\n", name);
    return;
  }
  // Waits up to ten minutes for both conditions: the count of finished plays has reached n and the
  // play thread is gone, so the next replay does not start beside the old thread.
  auto ended = [&](LRESULT n) {
    return WaitFor([&] { return p.Query(Query::PlaysEnded) >= n && p.Query(Query::PlayThreadAlive) == 0; }, 600000);
  };
  ended(1);
  // Timed on a replay, so that loading is not counted.
  double best = 0;
  // The run number is also the count to wait for. The first play made it 1, so the first replay is
  // over at 2 and the last at 4; a number already reached would end the wait at once.
  for (int run = 2; run <= 4; ++run) {
    const double s = Now();
    p.Menu(player::kCmdReplay);
    ended(run);
    const double fps = static_cast<double>(frames.size()) / (Now() - s);
    if (fps > best) best = fps;
  }
  RECT r{};
  GetWindowRect(p.canvas, &r);
  std::printf("%s: %zu frames, %.1f frames/s (best of 3) into a %ldx%ld canvas\n", name, frames.size(), best,
              r.right - r.left, r.bottom - r.top);
  p.Menu(player::kCmdExit);
  p.WaitExit(30000);
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

int main() {
  LoadBench();

  std::vector<Bytes> typing;
  for (int i = 0; i < 600; ++i) {
    // A typed character and the cursor beside it, as the recorder writes them.
    const int x = 220 + (i % 100) * 11, y = 150 + (i / 100) * 22;
    // Both regions go into one record and so count as one frame. They overlap by four columns, as
    // the cursor starts 12 pixels into the 16-pixel glyph.
    typing.push_back(MakeRecord({{x, y, PngPayload(16, 22, [i](int px, int py) { return Desktop(px, py, i); })},
                                 {x + 12, y, PngPayload(32, 32, Solid({255, 255, 255}))}}));
  }
  FpsBench("typing deltas (PNG 16x22 + cursor 32x32)", typing);

  std::vector<Bytes> full;
  for (int i = 0; i < 40; ++i) {
    full.push_back(MakeRecord({{0, 0, JpegPayload(kW, kH, [i](int x, int y) { return Desktop(x, y, i + 1); })}}));
  }
  FpsBench("full-screen deltas (JPEG 1920x1080)", full);
  return 0;
}
