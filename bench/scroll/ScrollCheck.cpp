// Counts the whole frames of a recording of the scroll workload: frames whose
// window area equals the page at one scroll offset. Reads the frames as raw
// RGB24 pictures of the window area (ffmpeg -vf crop=... -f rawvideo -pix_fmt
// rgb24 -) from stdin, from korvtool's PNG frames or any video.
//   ScrollCheck SECONDS [--lossy [LEVELS]] [--describe]
// SECONDS is the workload's; the page is made again from its seed. Pixels
// are compared at 5 bits a channel; --lossy (JPEG payloads) takes a row as
// matching when its mean luma error stays within LEVELS (8), and a frame as
// whole with up to 4 rows that do not match. The
// pointer's box is left out. Prints one line of counts, and with --describe
// the rows of the first torn frame by the offset they show.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/scroll/ScrollPage.h"

using korv::bench::ScrollLayout;

namespace {

constexpr int kPointerBox = 40;  // each side of the pointer's place
int lossyMeanLevels = 8;
constexpr int kLossyRowSlack = 4;
constexpr int kSearch = 150;  // 3 s of scrolling

struct Checker {
  ScrollLayout L;
  int steps = 0;
  bool lossy = false;
  std::vector<std::uint32_t> page;
  int boxLeft = 0, boxRight = 0, boxTop = 0, boxBottom = 0;  // window pixels

  static int Channel(std::uint32_t p, int c) { return static_cast<int>((p >> (16 - 8 * c)) & 0xFF); }

  // Window row r of `frame` (RGB24) against page row p.
  bool RowMatches(const std::uint8_t* frame, int r, int p) const {
    const std::uint8_t* f = frame + static_cast<std::size_t>(r) * L.width * 3;
    const std::uint32_t* g = page.data() + static_cast<std::size_t>(p) * L.width;
    const bool inBox = r >= boxTop && r < boxBottom;
    long long error = 0;
    const long long budget = static_cast<long long>(lossyMeanLevels) * L.width;
    for (int x = 0; x < L.width; ++x) {
      if (inBox && x >= boxLeft && x < boxRight) continue;
      if (!lossy) {
        for (int c = 0; c < 3; ++c)
          if ((f[3 * x + c] >> 3) != (Channel(g[x], c) >> 3)) return false;
        continue;
      }
      // Luma only: JPEG keeps it nearly whole and halves the colour.
      const int a = 77 * f[3 * x] + 150 * f[3 * x + 1] + 29 * f[3 * x + 2];
      const int b = 77 * Channel(g[x], 0) + 150 * Channel(g[x], 1) + 29 * Channel(g[x], 2);
      error += std::abs(a - b) >> 8;
      if (error > budget) return false;
    }
    return true;
  }

  // Lossy payloads leave a few rows noisier than the rest; a tear or a stale
  // picture takes many more.
  bool WholeAt(const std::uint8_t* frame, int k) const {
    int wrong = 0;
    for (int r = 0; r < L.height; ++r)
      if (!RowMatches(frame, r, k * L.step + r) && ++wrong > (lossy ? kLossyRowSlack : 0)) return false;
    return true;
  }

  // The offset (in steps) at which the frame is whole, or -1. Frames follow
  // each other: the offsets within kSearch steps of `hint` are tried, the
  // nearest first. `hint` becomes the offset found, or for a torn frame the
  // one most of its probe rows show.
  int FindOffset(const std::uint8_t* frame, int& hint) const {
    static const int probes[] = {3, 101, 207, 311, 419, 523, 631, 733, 857};
    auto probesMatching = [&](int k) {
      int n = 0;
      for (int r : probes) n += r < L.height && RowMatches(frame, r, k * L.step + r);
      return n;
    };
    const int all = static_cast<int>(sizeof probes / sizeof probes[0]);
    for (int d = 0; d <= kSearch; ++d) {
      for (int k : {hint + d, hint - d}) {
        if (k < 0 || k > steps || (d == 0 && k != hint)) continue;
        if (probesMatching(k) == all && WholeAt(frame, k)) return hint = k;
        if (d == 0) break;
      }
    }
    int best = hint, bestCount = 0;
    for (int k = 0; k <= steps; ++k) {
      const int n = probesMatching(k);
      if (n > bestCount) best = k, bestCount = n;
      if (n == all && WholeAt(frame, k)) return hint = k;
    }
    hint = best;
    return -1;
  }

  // Which offset each row of a torn frame shows, as runs of rows.
  void Describe(const std::uint8_t* frame, std::size_t index, int near) const {
    std::printf("torn frame %zu (window at %d,%d): ", index, L.x, L.y);
    int runStart = 0, runK = -2;
    auto rowOffset = [&](int r) {
      if (runK >= 0 && RowMatches(frame, r, runK * L.step + r)) return runK;
      for (int d = 0; d <= kSearch; ++d)
        for (int k : {near + d, near - d})
          if (k >= 0 && k <= steps && RowMatches(frame, r, k * L.step + r)) return k;
      return -1;
    };
    for (int r = 0; r <= L.height; ++r) {
      const int k = r < L.height ? rowOffset(r) : -3;
      if (k == runK) continue;
      if (runK != -2) {
        if (runK >= 0) std::printf("screen rows %d-%d at offset %d px; ", L.y + runStart, L.y + r - 1, runK * L.step);
        else std::printf("screen rows %d-%d match no offset; ", L.y + runStart, L.y + r - 1);
      }
      runStart = r;
      runK = k;
    }
    std::printf("\n");
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ScrollCheck SECONDS [--lossy] [--describe] < frames.rgb\n");
    return 2;
  }
  Checker ch;
  const int seconds = std::atoi(argv[1]);
  bool describe = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--lossy")) {
      ch.lossy = true;
      if (i + 1 < argc && std::atoi(argv[i + 1]) > 0) lossyMeanLevels = std::atoi(argv[++i]);
    }
    else if (!std::strcmp(argv[i], "--describe")) describe = true;
  }
  ch.steps = ch.L.Steps(seconds);
  ch.page = korv::bench::MakeScrollPage(ch.L.width, ch.L.PageHeight(seconds), ch.L.seed);
  ch.boxLeft = ch.L.pointerX - ch.L.x - kPointerBox;
  ch.boxRight = ch.L.pointerX - ch.L.x + kPointerBox;
  ch.boxTop = ch.L.pointerY - ch.L.y - kPointerBox;
  ch.boxBottom = ch.L.pointerY - ch.L.y + kPointerBox;

  const std::size_t frameBytes = static_cast<std::size_t>(ch.L.width) * ch.L.height * 3;
  std::vector<std::uint8_t> frame(frameBytes);
  std::size_t frames = 0, whole = 0, moving = 0, wholeMoving = 0;
  int hint = 0, lastK = 0;
  bool described = false;
  std::string torn;
  while (std::fread(frame.data(), 1, frameBytes, stdin) == frameBytes) {
    const int k = ch.FindOffset(frame.data(), hint);
    const bool isMoving = k != 0 && k != ch.steps;
    ++frames;
    if (k >= 0) {
      ++whole;
      lastK = k;
      if (isMoving) {
        ++moving;
        ++wholeMoving;
      }
    } else {
      ++moving;
      if (torn.size() < 400) torn += (torn.empty() ? "" : ",") + std::to_string(frames - 1);
      if (describe && !described) {
        ch.Describe(frame.data(), frames - 1, hint);
        described = true;
      }
    }
  }
  std::printf("frames %zu whole %zu moving %zu whole_moving %zu torn_frames %s\n", frames, whole, moving, wholeMoving,
              torn.empty() ? "-" : torn.c_str());
  return 0;
}
