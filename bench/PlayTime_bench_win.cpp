// How long a recording takes to play in its own player, for
// bench/stall_bench.sh:
//   PlayTime_bench RECORDING.exe
// runs a copy of the recording (Unix or Windows path) and asks its player for
// the frame shown, as often as it answers, until the play reaches the end.
// Prints "frames N interval MS play MS": the time from the first delta frame
// on screen to the last one, plus the interval the last one stands for; or
// "error TEXT".
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "player/PlayerIds.h"
#include "testing/PlayerProcess_win.h"
#include "testing/TempFolder.h"
#include "testing/WinePath.h"

using namespace korv;
using namespace korv::test;
using player::Query;

namespace {

const PlayerWindows kPlayer{player::kMainClass, player::kControlClass, player::kCanvasId,
                            player::kControlBarId, player::kMsgQuery, player::kCmdExit};

double NowMs() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

int Fail(const char* what) {
  std::printf("error %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: PlayTime_bench RECORDING.exe\n");
    return 2;
  }
  const std::string given = argv[1];
  const std::filesystem::path source = given.front() == '/' ? std::filesystem::path(WinePath(argv[1])) : given;
  // The player's driver removes the file it ran.
  const std::filesystem::path copy = TempFilePath(L"playtime.exe");
  std::error_code ec;
  if (!std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, ec))
    return Fail("the recording could not be copied");
  PlayerProcess p(kPlayer);
  if (!p.Start(copy) || !p.WaitReady()) return Fail("the player did not come up");
  // Every poll asks the frame shown; the first sight of frame 1 and of the
  // end are the two moments.
  double first = 0, last = 0;
  LRESULT firstSeen = 0;
  const double deadline = NowMs() + 600000;
  while (NowMs() < deadline) {
    const double t = NowMs();
    const LRESULT ends = p.Query(Query::PlaysEnded);
    if (ends < 0) return Fail("the player stopped answering");
    if (ends > 0) {
      last = t;
      break;
    }
    const LRESULT frame = p.Query(Query::CurrentFrame);
    if (frame > 0 && firstSeen == 0) {
      first = t;
      firstSeen = frame;
    }
  }
  if (last == 0) return Fail("the play did not end");
  const LRESULT frames = p.Query(Query::FrameCount);
  const LRESULT wait = p.Query(Query::FrameWait);
  if (firstSeen == 0) return Fail("no frame was seen before the end");
  // Seen late: the frames before it stood for their intervals already.
  const double start = first - static_cast<double>(firstSeen - 1) * static_cast<double>(wait);
  std::printf("frames %ld interval %ld play %.0f first-seen %ld\n", static_cast<long>(frames), static_cast<long>(wait),
              last - start + static_cast<double>(wait), static_cast<long>(firstSeen));
  return 0;
}
