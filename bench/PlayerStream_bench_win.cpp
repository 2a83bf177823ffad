// The real player on long recordings of a 1920x1080 screen at 100 ms, made
// by the recorder's own writer (FrameRecordWriter, 16-bit PNG regions from
// the codec, BuildRecordingFile): a document window that scrolls for a
// second every ten and is read the rest of the time, with a blinking caret
// and a clock. For 1, 10 and 60 minutes (and a minute that scrolls at every
// tick) and for a recording just under the
// payload limit it measures start to first frame, the frames shown on time
// at the recorded interval, the pass that counts the frames, seeks (to the
// middle, back to 10 %) and the player's peak private memory; and, in this
// process on the 10-minute file, what a seek's composing and the view's
// drawing of a whole picture cost apiece.
// --player takes another player image (an older korvplay.exe) for comparison;
// minutes 0 leaves the lengths out.
// --recording plays a given recording instead (the recorder's own, say): the
// frames shown within 15 ms and within half an interval of their time, the
// worst lateness, seeks by the bar (10, 50, 90 %) and by the keys (Right,
// Left) playing and paused, and in this process what inflating and drawing
// each frame costs. With --player the copy it plays carries that player.
//   PlayerStream_bench [work dir] [minutes...] [--no-limit] [--player korvplay.exe]
// --early seeks at once, before the passes beside playback are over.
//   PlayerStream_bench --recording FILE [work dir] [--player korvplay.exe] [--rounds N] [--watch S] [--early]
#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codec/DecodedPicture.h"
#include "codec/PixelView.h"
#include "codec/PngCodec.h"
#include "format/CompressedBlock.h"
#include "format/FileByteSource.h"
#include "format/FrameCursor.h"
#include "format/FrameRecordReader.h"
#include "format/FrameRecordWriter.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "player/FramePicture.h"
#include "player/PlayerIds.h"
#include "player/PlayerImage.h"
#include "player/SeekComposer.h"
#include "testing/GdiPlusPayload_win.h"
#include "testing/MessagePump_win.h"
#include "testing/PerformanceCounter_win.h"
#include "testing/PlayerProcess_win.h"
#include "testing/TestCanvas_win.h"
#include "testing/WindowSearch_win.h"
#include "view/FrameView_win.h"

namespace fs = std::filesystem;
using namespace korv;
using korv::test::Counter;
using korv::test::CounterSeconds;
using player::Query;

namespace {

constexpr int kW = 1920, kH = 1080, kInterval = 100;
constexpr int kFramesPerMinute = 60000 / kInterval;
constexpr std::uint64_t kPayloadLimit = 0x3FFFFFFF;  // the largest length whose double is positive
// The document's viewport inside its window.
constexpr int kViewX = 180, kViewY = 120, kViewW = 1560, kViewH = 840;
constexpr int kScrollStep = 24;  // pixels a tick while scrolling
constexpr int kCycle = 100;      // ticks: 10 of scrolling, 90 of reading

const test::PlayerWindows kPlayer{player::kMainClass, player::kControlClass, player::kCanvasId,
                                  player::kControlBarId, player::kMsgQuery, player::kCmdExit};

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

Bytes gPlayerImage;
const Bytes& PlayerImage() {
  if (gPlayerImage.empty()) gPlayerImage = PlayerImageBytes();
  return gPlayerImage;
}

// ---- the screen --------------------------------------------------------------

std::uint16_t Rgb555(int r, int g, int b) { return static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3); }

// Pixel (x, y) of the document, a page of text lines, y counted from its top.
std::uint16_t Document(int x, std::int64_t y) {
  const std::int64_t line = y / 22, ly = y % 22;
  const int column = x / 9;
  std::uint64_t h = static_cast<std::uint64_t>(line) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(column) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  const int lineLength = 40 + static_cast<int>((line * 37) % 130);
  const bool ink = ly >= 4 && ly < 18 && column < lineLength && (h % 6) != 0 &&
                   ((h >> (4 + (ly * 9 + x % 9) % 48)) & 1) != 0;
  return ink ? Rgb555(24, 24, 32) : Rgb555(250, 250, 246);
}

std::uint16_t Desktop(int x, int y) {
  const bool window = x >= kViewX - 20 && x < kViewX + kViewW + 20 && y >= kViewY - 50 && y < kViewY + kViewH + 20;
  if (window) return y < kViewY - 20 ? Rgb555(40, 90, 170) : Rgb555(236, 236, 236);
  if (y >= kH - 40) return Rgb555(30, 30, 40);  // the taskbar
  return Rgb555(x * 255 / kW / 3, 60 + y * 120 / kH, 140);
}

// A 16-bit PNG of w x h pixels, as the recorder's encoder writes them.
Bytes Png16(int w, int h, const std::function<std::uint16_t(int, int)>& pixel) {
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[static_cast<std::size_t>(y) * w + x] = pixel(x, y);
  PixelView v;
  v.width = w;
  v.height = h;
  v.bitsPerPixel = 16;
  v.top = reinterpret_cast<const std::uint8_t*>(rows.data());
  v.stride = static_cast<std::ptrdiff_t>(w) * 2;
  Bytes png;
  EncodePng(v, png);
  return png;
}

// The w x h area at (x, y) of the screen with the document scrolled by `scroll` pixels.
Bytes ScreenPng(int x0, int y0, int w, int h, std::int64_t scroll) {
  return Png16(w, h, [&](int x, int y) {
    const int sx = x0 + x, sy = y0 + y;
    const bool inView = sx >= kViewX && sx < kViewX + kViewW && sy >= kViewY && sy < kViewY + kViewH;
    return inView ? Document(sx - kViewX, sy - kViewY + scroll) : Desktop(sx, sy);
  });
}

Bytes Record(FrameRecordWriter& writer, int x, int y, const Bytes& payload) {
  writer.Start(payload.empty() ? 0 : 1);
  if (!payload.empty()) writer.Append(x, y, payload.data(), static_cast<std::int32_t>(payload.size()));
  return writer.Finish();
}

// One minute of ticks, encoded once and repeated: the document scrolls
// through 1440 pixels a minute and starts again, or, `always`, at every tick.
struct Minute {
  std::vector<Bytes> records;
  std::uint64_t bytes = 0;
};
Minute MakeMinute(bool always) {
  Minute m;
  FrameRecordWriter writer;
  const Bytes caretOn = Png16(2, 18, [](int, int) { return Rgb555(0, 0, 0); });
  const Bytes caretOff = Png16(2, 18, [](int, int) { return Rgb555(250, 250, 246); });
  const Bytes clock = Png16(60, 20, [](int x, int y) { return (x / 3 + y / 4) % 3 ? Rgb555(30, 30, 40) : Rgb555(220, 220, 220); });
  std::int64_t scroll = 0;
  for (int t = 0; t < kFramesPerMinute; ++t) {
    const int phase = t % kCycle;
    Bytes record;
    if (always || phase < 10) {
      scroll += kScrollStep;
      record = Record(writer, kViewX, kViewY, ScreenPng(kViewX, kViewY, kViewW, kViewH, scroll));
    } else if (t % 600 == 599) {
      record = Record(writer, kW - 80, kH - 30, clock);
    } else if (phase % 5 == 0) {
      record = Record(writer, kViewX + 300, kViewY + 200, (phase / 5) % 2 ? caretOn : caretOff);
    } else {
      record = Record(writer, 0, 0, {});  // a tick in which nothing changed
    }
    m.bytes += record.size() + FrameSeparator().size();
    m.records.push_back(std::move(record));
  }
  return m;
}

// The raw frame stream of `frames` ticks, or filled to exactly `bytes`
// (frames 0), then the finished recording.
struct Built {
  bool ok = false;
  std::uint64_t frames = 0, streamBytes = 0, fileBytes = 0;
  double seconds = 0;
};
Built Build(const fs::path& path, const Minute& minute, std::uint64_t frames, std::uint64_t bytes, int durationMs) {
  Built b;
  const std::int64_t t0 = Counter();
  std::FILE* out = _wfopen(path.c_str(), L"wb");
  if (!out) return b;
  const std::string_view sep = FrameSeparator();
  for (std::uint64_t i = 0; bytes ? b.streamBytes < bytes : i < frames; ++i) {
    Bytes record = minute.records[i % minute.records.size()];
    if (bytes && b.streamBytes + record.size() + sep.size() > bytes) {
      // The last tick takes what is left: a record without regions and bytes after its marker.
      record.assign(std::max<std::uint64_t>(bytes - b.streamBytes, sep.size() + 9) - sep.size(), 0x42);
      std::copy(std::begin(kFrameMarker), std::end(kFrameMarker), record.begin());
    }
    std::fwrite(record.data(), 1, record.size(), out);
    std::fwrite(sep.data(), 1, sep.size(), out);
    b.streamBytes += record.size() + sep.size();
    b.frames = i + 1;
  }
  std::fclose(out);
  RecordingTrailer t;
  t.intervalMs = kInterval;
  t.playerTitle = "bench";
  t.screenSizeText = std::to_string(kW) + std::string(sep) + std::to_string(kH);
  t.elapsedMs = durationMs ? durationMs : static_cast<int>(b.frames * kInterval);
  FrameRecordWriter writer;
  t.keyFrame = Record(writer, 0, 0, ScreenPng(0, 0, kW, kH, 0));
  b.ok = BuildRecordingFile(path, PlayerImage(), t);
  b.seconds = CounterSeconds(Counter() - t0);
  std::error_code ec;
  b.fileBytes = fs::file_size(path, ec);
  return b;
}

// ---- the player ---------------------------------------------------------------

// Committed private memory of another process, region by region.
std::uint64_t CommittedPrivate(HANDLE process) {
  std::uint64_t sum = 0;
  MEMORY_BASIC_INFORMATION m{};
  for (const char* p = nullptr; VirtualQueryEx(process, p, &m, sizeof m) == sizeof m;
       p = static_cast<const char*>(m.BaseAddress) + m.RegionSize) {
    if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) sum += m.RegionSize;
  }
  return sum;
}

// Samples the player's memory until stopped: the psapi figure (what Wine
// counts as the process's private bytes) and the committed private regions.
class MemorySampler {
 public:
  explicit MemorySampler(HANDLE process) : process_(process), thread_([this] { Run(); }) {}
  ~MemorySampler() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double PeakPsapiMiB() const { return MiB(static_cast<double>(psapi_)); }
  double PeakCommittedMiB() const { return MiB(static_cast<double>(committed_)); }

 private:
  void Run() {
    while (!stop_) {
      PROCESS_MEMORY_COUNTERS c{};
      c.cb = sizeof c;
      if (GetProcessMemoryInfo(process_, &c, sizeof c))
        psapi_ = std::max<std::uint64_t>({psapi_, c.PagefileUsage, c.PeakPagefileUsage});
      committed_ = std::max(committed_.load(), CommittedPrivate(process_));
      Sleep(20);
    }
  }
  HANDLE process_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> psapi_{0}, committed_{0};
  std::thread thread_;
};

LRESULT Ask(HWND main, Query q) {
  DWORD_PTR r = static_cast<DWORD_PTR>(-1);
  if (!SendMessageTimeoutW(main, player::kMsgQuery, static_cast<WPARAM>(q), 0, SMTO_ABORTIFHUNG, 10000, &r)) return -1;
  return static_cast<LRESULT>(r);
}

// When each frame reached the screen, polled from outside; on time is within
// half an interval of its due time, the times counting on from the previous
// frame's as the play thread does (again from a frame far behind).
struct Timing {
  std::size_t frames = 0, onTime = 0;
  double worstLateMs = 0, behindMs = 0;
};
// `picturesAt` gets the time (from `since`) when the pictures of the
// checkpoints were first known, if they were.
Timing WatchFrames(HWND main, std::size_t count, double seconds, std::int64_t since, double& picturesAt) {
  std::vector<double> shown;
  LRESULT last = Ask(main, Query::FramesShown);
  const std::int64_t start = Counter();
  while (CounterSeconds(Counter() - start) < seconds && shown.size() < count) {
    const LRESULT now = Ask(main, Query::FramesShown);
    if (now < 0) break;
    const double t = CounterSeconds(Counter() - start) * 1000;
    for (; last < now; ++last) shown.push_back(t);
    if (picturesAt < 0 && Ask(main, Query::PicturesKnown) > 0) picturesAt = CounterSeconds(Counter() - since) * 1000;
    Sleep(1);
  }
  Timing r;
  r.frames = shown.size();
  if (shown.empty()) return r;
  double due = shown[0];
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) {
      const double prevLate = shown[i - 1] - due;
      due = prevLate > std::max(kInterval, 250) ? shown[i - 1] + kInterval : due + kInterval;
    }
    const double late = shown[i] - due;
    if (late <= kInterval / 2.0) ++r.onTime;
    r.worstLateMs = std::max(r.worstLateMs, late);
  }
  r.behindMs = shown.back() - shown.front() - static_cast<double>(shown.size() - 1) * kInterval;
  return r;
}

// A click on the control window's bar, timed until the player has shown the
// picture there (the click returns once the seek is done).
double SeekMs(const test::PlayerProcess& p, double fraction, LRESULT& frame) {
  RECT r{};
  GetClientRect(p.controlBar, &r);
  const LPARAM at = MAKELPARAM(static_cast<int>(r.right * fraction), r.bottom / 2);
  const std::int64_t t0 = Counter();
  DWORD_PTR done = 0;
  SendMessageTimeoutW(p.controlBar, WM_LBUTTONDOWN, MK_LBUTTON, at, SMTO_ABORTIFHUNG, 60000, &done);
  const double ms = CounterSeconds(Counter() - t0) * 1000;
  SendMessageTimeoutW(p.controlBar, WM_LBUTTONUP, 0, at, SMTO_ABORTIFHUNG, 60000, &done);
  frame = Ask(p.main, Query::CurrentFrame);
  return ms;
}

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const std::int64_t t0 = Counter();
  while (!done()) {
    if (CounterSeconds(Counter() - t0) > seconds) return false;
    Sleep(5);
  }
  return true;
}

RECT gCanvas{0, 0, 1737, 945};  // the player's canvas, as the last run had it

// The parts of a seek and of the first frame, timed here: composing the
// picture from the file, and the view drawing a whole picture stretched
// onto a canvas of the player's size.
void Breakdown(const fs::path& path) {
  FileByteSource file;
  RecordingStream stream;
  if (!file.Open(path)) {
    std::printf("in this process: cannot open the file\n");
    return;
  }
  if (stream.Open(file) != LoadError::None) {
    std::printf("in this process: the recording does not open\n");
    return;
  }
  RecordingIndex index;
  std::int64_t t0 = Counter();
  if (stream.Index(index).error != LoadError::None) {
    std::printf("in this process: the index pass fails\n");
    return;
  }
  const double indexMs = CounterSeconds(Counter() - t0) * 1000;
  PictureIndex pictures;
  t0 = Counter();
  pictures.Build(stream, index);
  const double picturesMs = CounterSeconds(Counter() - t0) * 1000;
  SeekComposer composer(stream, index);
  composer.SetPictures(&pictures);
  FramePicture picture;
  auto compose = [&](std::size_t frame) {
    t0 = Counter();
    composer.Compose(frame, picture);
    const double ms = CounterSeconds(Counter() - t0) * 1000;
    const SeekComposer::Base base = composer.stats().base;
    std::printf("  compose frame %zu: %.0f ms (%zu frames read, %zu regions painted, %s)\n", frame, ms,
                composer.stats().framesRead, composer.stats().regionsPainted,
                base == SeekComposer::Base::KeyFrame     ? "from the key frame"
                : base == SeekComposer::Base::Covered ? "from the frames since the picture was covered"
                                                      : "from a checkpoint's regions");
  };
  std::printf("in this process: the pass that counts the frames %.0f ms, the pictures of the checkpoints %.0f ms\n",
              indexMs, picturesMs);
  compose(index.frameCount / 2);
  compose(index.frameCount / 10);

  test::EnsureGdiPlus();
  const int w = gCanvas.right - gCanvas.left, h = gCanvas.bottom - gCanvas.top;
  test::TestCanvas canvas(w, h);
  FrameView view;
  if (!view.Attach(canvas.hwnd(), kW, kH, true, 1, 7, 1)) return;
  auto show = [&](const Bytes& record) {
    view.ShowFrame(record);  // warm-up
    test::PumpMessages();
    t0 = Counter();
    view.ShowFrame(record);
    return CounterSeconds(Counter() - t0) * 1000;
  };
  const double keyMs = show(stream.info().keyFrame);
  const double pictureMs = show(picture.record());
  std::printf("  the view draws the key frame in %.0f ms and a seek's picture in %.0f ms, stretched to %dx%d\n", keyMs,
              pictureMs, w, h);
}

struct Targets {
  bool firstFrame = true, memory = true, onTime = true, seek = true;
};

bool Play(const char* name, const fs::path& path, std::uint64_t frames, double watchSeconds, bool limitRun,
          Targets& met, bool checkOnTime, bool checkSeek) {
  test::PlayerProcess p(kPlayer);
  const std::int64_t t0 = Counter();
  if (!p.Start(path)) {
    std::printf("%s: the player did not start\n", name);
    return false;
  }
  MemorySampler memory(p.process.pi.hProcess);
  HWND main = nullptr;
  const bool first = WaitUntil(
      [&] {
        if (!main) main = test::FindTopLevel(p.process.pid(), L"", player::kMainClass);
        return main && Ask(main, Query::KeyFrameShows) >= 1;
      },
      120);
  const double firstMs = CounterSeconds(Counter() - t0) * 1000;
  if (!first || !p.WaitReady()) {
    std::printf("%s: no first frame\n", name);
    return false;
  }
  // An older player knows no such query (-1): it counted the frames at its load.
  const bool counted = WaitUntil([&] { return Ask(main, Query::FrameCountKnown) != 0; }, 300);
  const double countedMs = CounterSeconds(Counter() - t0) * 1000;
  const LRESULT count = Ask(main, Query::FrameCount);

  double picturesMs = -1;
  const Timing timing = WatchFrames(main, static_cast<std::size_t>(frames), watchSeconds, t0, picturesMs);
  const bool pictures = WaitUntil([&] { return Ask(main, Query::PicturesKnown) != 0; }, 120);
  if (picturesMs < 0) picturesMs = CounterSeconds(Counter() - t0) * 1000;

  LRESULT at50 = -1, at10 = -1, at99 = -1, still50 = -1, still10 = -1;
  // While playing a seek first waits for the frame being drawn.
  const double mid = SeekMs(p, 0.5, at50);
  const double back = SeekMs(p, 0.1, at10);
  p.Key(VK_SPACE);
  WaitUntil([&] { return Ask(main, Query::PlayThreadAlive) == 0; }, 60);
  const double stillMid = SeekMs(p, 0.5, still50);
  const double stillBack = SeekMs(p, 0.1, still10);
  p.Key(VK_SPACE);
  bool ended = true;
  if (limitRun) {
    SeekMs(p, 0.999, at99);
    ended = WaitUntil([&] { return Ask(main, Query::PlaysEnded) >= 1; }, 120);
  }
  memory.Stop();
  GetWindowRect(p.canvas, &gCanvas);
  p.Menu(player::kCmdExit);
  p.WaitExit(30000);

  const double onTimeShare = timing.frames ? 100.0 * static_cast<double>(timing.onTime) / timing.frames : 0;
  std::printf("%s\n", name);
  std::printf("  first frame %.0f ms after the start; frames counted after %.2f s (%ld frames, %s)\n", firstMs,
              countedMs / 1000, static_cast<long>(count), counted && count == static_cast<LRESULT>(frames) ? "right" : "WRONG");
  std::printf("  pictures of the checkpoints known after %.2f s%s\n", picturesMs / 1000, pictures ? "" : " (NOT KNOWN)");
  std::printf("  on time: %zu of %zu frames (%.1f %%) in %.0f s of playback; worst %.0f ms late, %.0f ms behind at the end\n",
              timing.onTime, timing.frames, onTimeShare, watchSeconds, timing.worstLateMs, timing.behindMs);
  std::printf("  seek to the middle %.0f ms (frame %ld), back to 10 %% %.0f ms (frame %ld); paused: %.0f ms and %.0f ms\n",
              mid, static_cast<long>(at50), back, static_cast<long>(at10), stillMid, stillBack);
  if (limitRun) std::printf("  from 99.9 %% (frame %ld) to the end: %s\n", static_cast<long>(at99), ended ? "played" : "NOT REACHED");
  std::printf("  peak private memory %.1f MiB (psapi), %.1f MiB committed private regions\n", memory.PeakPsapiMiB(),
              memory.PeakCommittedMiB());

  met.firstFrame = met.firstFrame && firstMs <= 1000;
  met.memory = met.memory && memory.PeakPsapiMiB() <= 256;
  if (checkOnTime) met.onTime = met.onTime && onTimeShare >= 95;
  if (checkSeek) met.seek = met.seek && mid <= 1000 && back <= 1000;
  return counted && count == static_cast<LRESULT>(frames) && at50 > at10 && still50 > still10 && ended;
}


// ---- a given recording ----------------------------------------------------------

// Copies `from` to `to`, with `player` in place of the player image it starts
// with when that is not empty: everything from the container separator on is
// kept as it is.
bool CopyRecording(const fs::path& from, const fs::path& to, const Bytes& player) {
  std::FILE* in = _wfopen(from.c_str(), L"rb");
  if (!in) return false;
  std::FILE* out = _wfopen(to.c_str(), L"wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  std::vector<char> buf(4u << 20);
  std::size_t got = std::fread(buf.data(), 1, buf.size(), in);
  std::size_t at = 0;
  if (!player.empty()) {
    const std::string_view sep = ContainerSeparator();
    const auto hit = std::search(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got), sep.begin(), sep.end());
    at = static_cast<std::size_t>(hit - buf.begin());
    bool ok = at < got;
    ok = ok && std::fwrite(player.data(), 1, player.size(), out) == player.size();
    if (!ok) {
      std::fclose(in);
      std::fclose(out);
      return false;
    }
  }
  bool ok = true;
  while (got > at && ok) {
    ok = std::fwrite(buf.data() + at, 1, got - at, out) == got - at;
    at = 0;
    got = std::fread(buf.data(), 1, buf.size(), in);
  }
  std::fclose(in);
  return std::fclose(out) == 0 && ok;
}

struct Stat {
  std::vector<double> v;
  void Add(double x) { v.push_back(x); }
  double At(double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  }
  double Mean() const {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
  }
};

// What each frame costs in this process: inflating it from the file, and the
// view drawing it stretched onto a canvas of the player's size (decoding the
// pictures, scaling, copying to the window).
void FrameCosts(const fs::path& path) {
  FileByteSource file;
  RecordingStream stream;
  if (!file.Open(path) || stream.Open(file) != LoadError::None) {
    std::printf("in this process: the recording does not open\n");
    return;
  }
  test::EnsureGdiPlus();
  const int w = gCanvas.right - gCanvas.left, h = gCanvas.bottom - gCanvas.top;
  test::TestCanvas canvas(w, h);
  FrameView view;
  if (!view.Attach(canvas.hwnd(), stream.info().width, stream.info().height, true, 1, 7, 1)) return;
  view.ShowFrame(stream.info().keyFrame);
  test::PumpMessages();
  FrameCursor cursor(stream);
  Stat inflate, show, decode;
  std::uint64_t bytes = 0;
  DecodedPicture decoded;
  for (;;) {
    ByteSpan span;
    std::int64_t t0 = Counter();
    if (cursor.Next(span) != FrameCursor::Step::Frame) break;
    inflate.Add(CounterSeconds(Counter() - t0) * 1000);
    bytes += span.size;
    t0 = Counter();
    for (const RecordRegion& r : ParseFrameRecord(span.data, span.size).regions)
      if (r.payloadSize) DecodePicture(r.payload, r.payloadSize, decoded);
    decode.Add(CounterSeconds(Counter() - t0) * 1000);
    t0 = Counter();
    view.ShowFrame(span.data, span.size);
    show.Add(CounterSeconds(Counter() - t0) * 1000);
  }
  std::printf("in this process, %zu frames of %.0f KiB on average, to a %dx%d canvas:\n", show.v.size(),
              show.v.empty() ? 0.0 : static_cast<double>(bytes) / 1024.0 / static_cast<double>(show.v.size()), w, h);
  auto line = [](const char* what, Stat& s) {
    std::printf("  %-36s mean %5.1f ms, median %5.1f, 95 %% %5.1f, worst %5.1f\n", what, s.Mean(), s.At(0.5), s.At(0.95),
                s.At(1.0));
  };
  line("inflate a frame", inflate);
  line("decode its pictures alone", decode);
  line("the view's ShowFrame (decode + draw)", show);

  RecordingIndex index;
  std::int64_t t0 = Counter();
  if (stream.Index(index).error != LoadError::None) return;
  const double indexMs = CounterSeconds(Counter() - t0) * 1000;
  PictureIndex pictures;
  t0 = Counter();
  pictures.Build(stream, index);
  const double picturesMs = CounterSeconds(Counter() - t0) * 1000;
  std::size_t known = 0, most = 0;
  for (std::size_t k = 0; k < index.checkpoints.size(); ++k) {
    if (const std::vector<ShownRegion>* shown = pictures.At(k)) {
      ++known;
      most = std::max(most, shown->size());
    }
  }
  std::printf("  index pass %.0f ms: %zu checkpoints (%zu frames apart on average); their pictures %.0f ms, %zu known "
              "(at most %zu regions)\n",
              indexMs, index.checkpoints.size(),
              index.checkpoints.empty() ? 0 : index.frameCount / index.checkpoints.size(), picturesMs, known, most);
  PictureSnapshots snapshots;
  t0 = Counter();
  snapshots.Build(stream, index);
  const double snapshotsMs = CounterSeconds(Counter() - t0) * 1000;
  std::printf("  whole pictures %.0f ms: %zu, %.1f MiB, spaced by %.0f MiB of frames\n", snapshotsMs,
              snapshots.frames().size(), MiB(static_cast<double>(snapshots.MemoryBytes())),
              MiB(static_cast<double>(snapshots.spacing())));
  SeekComposer composer(stream, index);
  composer.SetPictures(&pictures);
  FramePicture picture;
  for (int with = 0; with < 2; ++with)
  for (double at : {0.1, 0.5, 0.9}) {
    composer.SetSnapshots(with ? &snapshots : nullptr);
    const std::size_t frame = static_cast<std::size_t>(at * static_cast<double>(index.frameCount));
    t0 = Counter();
    composer.Compose(frame, picture);
    const double ms = CounterSeconds(Counter() - t0) * 1000;
    const SeekComposer::Base base = composer.stats().base;
    std::printf("  compose frame %zu: %.0f ms (%zu frames read, %zu regions painted, %s)\n", frame, ms,
                composer.stats().framesRead, composer.stats().regionsPainted,
                base == SeekComposer::Base::KeyFrame   ? "from the key frame"
                : base == SeekComposer::Base::Covered  ? "from the frames since the picture was covered"
                : base == SeekComposer::Base::Snapshot ? "from a whole picture"
                                                       : "from a checkpoint's regions");
  }
  t0 = Counter();
  view.ShowFrame(picture.record());
  std::printf("  the view draws a seek's picture in %.0f ms\n", CounterSeconds(Counter() - t0) * 1000);
}

// Times of one seek each: bar to 10, 50, 90 %, Right, Left.
struct Seeks {
  Stat bar10, bar50, bar90, right, left;
};

double KeyMs(const test::PlayerProcess& p, WORD vk) {
  const std::int64_t t0 = Counter();
  p.Key(vk);
  return CounterSeconds(Counter() - t0) * 1000;
}

void SeekRound(const test::PlayerProcess& p, Seeks& s) {
  LRESULT frame = 0;
  s.bar50.Add(SeekMs(p, 0.5, frame));
  s.bar10.Add(SeekMs(p, 0.1, frame));
  s.bar90.Add(SeekMs(p, 0.9, frame));
  SeekMs(p, 0.5, frame);
  s.right.Add(KeyMs(p, VK_RIGHT));
  s.left.Add(KeyMs(p, VK_LEFT));
}

void PrintSeeks(const char* when, Seeks& s) {
  auto one = [](Stat& t) {
    static char text[4][48];
    static int n = 0;
    char* out = text[n++ % 4];
    std::snprintf(out, 48, "%.0f (worst %.0f)", t.At(0.5), t.At(1.0));
    return out;
  };
  std::printf("  seeks %s, ms, median of %zu: bar 10 %% %s, 50 %% %s, 90 %% %s\n", when, s.bar10.v.size(), one(s.bar10),
              one(s.bar50), one(s.bar90));
  std::printf("  %*s Right %s, Left %s\n", static_cast<int>(std::strlen(when)) + 6, "", one(s.right), one(s.left));
}

// The real player on the given recording: the frames on time over the whole
// of it (or `watchSeconds`), then the seeks.
bool PlayRecording(const fs::path& path, int rounds, double watchSeconds, bool early) {
  FileByteSource file;
  RecordingStream stream;
  if (!file.Open(path) || stream.Open(file) != LoadError::None) {
    std::printf("%s: not a recording\n", path.string().c_str());
    return false;
  }
  const int interval = std::max(stream.info().intervalMs, 1);
  const double duration = stream.info().durationMs / 1000.0;
  file = FileByteSource();
  std::error_code ec;
  std::printf("recording %s: %.1f MiB, %dx%d at %d ms, %.1f s\n", path.filename().string().c_str(),
              MiB(static_cast<double>(fs::file_size(path, ec))), stream.info().width, stream.info().height, interval,
              duration);

  test::PlayerProcess p(kPlayer);
  const std::int64_t t0 = Counter();
  if (!p.Start(path) || !p.WaitReady()) {
    std::printf("  the player did not come up\n");
    return false;
  }
  MemorySampler memory(p.process.pi.hProcess);
  HWND main = p.main;
  const double readyMs = CounterSeconds(Counter() - t0) * 1000;
  if (early) {
    // As soon as a seek can be made: the frames counted, nothing else known yet.
    WaitUntil([&] { return Ask(main, Query::FrameCountKnown) > 0; }, 300);
    const double countedAt = CounterSeconds(Counter() - t0);
    LRESULT frame = 0;
    const double at90 = SeekMs(p, 0.9, frame), at50 = SeekMs(p, 0.5, frame), at10 = SeekMs(p, 0.1, frame);
    std::printf("  early seeks, from %.2f s after the start: bar 90 %% %.0f ms, 50 %% %.0f ms, 10 %% %.0f ms; "
                "pictures of the checkpoints %s, whole pictures %s at the end\n",
                countedAt, at90, at50, at10, Ask(main, Query::PicturesKnown) > 0 ? "known" : "not known",
                Ask(main, Query::SnapshotsKnown) > 0 ? "known" : "not known");
    p.Menu(player::kCmdExit);
    p.WaitExit(30000);
    return true;
  }
  std::vector<double> shown;
  LRESULT last = Ask(main, Query::FramesShown);
  const double seconds = watchSeconds > 0 ? watchSeconds : duration + 10;
  const std::int64_t start = Counter();
  double countedMs = -1, picturesMs = -1, snapshotsMs = -1;
  while (CounterSeconds(Counter() - start) < seconds) {
    const LRESULT now = Ask(main, Query::FramesShown);
    if (now < 0) break;
    const double t = CounterSeconds(Counter() - start) * 1000;
    for (; last < now; ++last) shown.push_back(t);
    if (countedMs < 0 && Ask(main, Query::FrameCountKnown) > 0) countedMs = CounterSeconds(Counter() - t0) * 1000;
    if (picturesMs < 0 && Ask(main, Query::PicturesKnown) > 0) picturesMs = CounterSeconds(Counter() - t0) * 1000;
    if (snapshotsMs < 0 && Ask(main, Query::SnapshotsKnown) > 0) snapshotsMs = CounterSeconds(Counter() - t0) * 1000;
    if (Ask(main, Query::PlaysEnded) >= 1) break;
    Sleep(1);
  }
  std::size_t within15 = 0, withinHalf = 0;
  double worst = 0;
  if (!shown.empty()) {
    // Due times count on from the first frame seen, again from a frame far
    // behind, as the play thread does.
    double due = shown[0];
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (i > 0) {
        const double prevLate = shown[i - 1] - due;
        due = prevLate > std::max(interval, 250) ? shown[i - 1] + interval : due + interval;
      }
      const double late = shown[i] - due;
      within15 += late <= 15;
      withinHalf += late <= interval / 2.0;
      worst = std::max(worst, late);
    }
  }
  const double n = std::max<double>(static_cast<double>(shown.size()), 1);
  const double behind = shown.empty() ? 0 : shown.back() - shown.front() - (n - 1) * interval;
  std::printf("  ready after %.2f s; frames counted after %.2f s, pictures of the checkpoints after %.2f s, whole "
              "pictures after %.2f s (-0.00: not known, or an older player)\n",
              readyMs / 1000, countedMs / 1000, picturesMs / 1000, snapshotsMs / 1000);
  std::printf("  on time: %zu frames seen; within 15 ms %.1f %%, within half an interval %.1f %%; worst %.0f ms late, "
              "%.0f ms behind at the end\n",
              shown.size(), 100.0 * static_cast<double>(within15) / n, 100.0 * static_cast<double>(withinHalf) / n,
              worst, behind);
  WaitUntil([&] { return Ask(main, Query::PicturesKnown) > 0; }, 120);
  // An older player answers -1.
  WaitUntil([&] { return Ask(main, Query::SnapshotsKnown) != 0; }, 300);
  if (Ask(main, Query::StopFlag) != 0) p.Key(VK_SPACE);  // ended: play again
  Seeks playing, paused;
  for (int r = 0; r < rounds; ++r) SeekRound(p, playing);
  p.Key(VK_SPACE);
  WaitUntil([&] { return Ask(main, Query::PlayThreadAlive) == 0; }, 60);
  for (int r = 0; r < rounds; ++r) SeekRound(p, paused);
  memory.Stop();
  PrintSeeks("playing", playing);
  PrintSeeks("paused", paused);
  std::printf("  peak private memory %.1f MiB (psapi), %.1f MiB committed private regions\n", memory.PeakPsapiMiB(),
              memory.PeakCommittedMiB());
  GetWindowRect(p.canvas, &gCanvas);
  p.Menu(player::kCmdExit);
  p.WaitExit(30000);
  return !shown.empty();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = fs::temp_directory_path();
  std::vector<int> minutes;
  bool limit = true;
  fs::path recording;
  int rounds = 3;
  double watch = 0;
  bool early = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--recording" && i + 1 < argc) {
      recording = argv[++i];
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(std::atoi(argv[++i]), 1);
    } else if (a == "--early") {
      early = true;
    } else if (a == "--watch" && i + 1 < argc) {
      watch = std::atof(argv[++i]);
    } else if (a == "--no-limit") {
      limit = false;
    } else if (a == "--player" && i + 1 < argc) {
      std::FILE* f = std::fopen(argv[++i], "rb");
      if (!f) return 2;
      for (int c; (c = std::fgetc(f)) != EOF;) gPlayerImage.push_back(static_cast<std::uint8_t>(c));
      std::fclose(f);
    } else if (std::isdigit(static_cast<unsigned char>(a[0]))) {
      minutes.push_back(std::atoi(a.c_str()));
    } else {
      dir = a;
    }
  }
  if (!recording.empty()) {
    std::error_code made;
    fs::create_directories(dir, made);
    // The player's driver removes the file it played: a copy goes.
    const fs::path copy = dir / "korv_player_recording_bench.exe";
    if (!CopyRecording(recording, copy, gPlayerImage)) {
      std::printf("cannot copy %s\n", recording.string().c_str());
      return 1;
    }
    const bool played = PlayRecording(copy, rounds, watch, early);
    if (!early) FrameCosts(recording);
    std::error_code ec;
    fs::remove(copy, ec);
    return played ? 0 : 1;
  }
  if (minutes.empty()) minutes = {1, 10, 60};
  minutes.erase(std::remove(minutes.begin(), minutes.end(), 0), minutes.end());
  std::error_code made;
  fs::create_directories(dir, made);
  const fs::path path = dir / "korv_player_stream_bench.exe";

  std::int64_t t0 = Counter();
  const Minute minute = MakeMinute(false);
  std::printf("one minute of ticks: %zu records, %.1f MiB of frame stream, encoded in %.1f s\n", minute.records.size(),
              MiB(static_cast<double>(minute.bytes)), CounterSeconds(Counter() - t0));
  t0 = Counter();
  const Minute scrolling = MakeMinute(true);
  std::printf("one minute of scrolling at every tick: %.1f MiB of frame stream, encoded in %.1f s\n",
              MiB(static_cast<double>(scrolling.bytes)), CounterSeconds(Counter() - t0));

  {
    // The first program a fresh wineserver starts is slower than any later one.
    const Built b = Build(path, minute, 10, 0, 1000);
    test::PlayerProcess p(kPlayer);
    if (b.ok && p.Start(path) && p.WaitReady()) p.Menu(player::kCmdExit);
    p.WaitExit(30000);
  }

  bool ok = true;
  Targets met;
  for (int m : minutes) {
    const std::uint64_t frames = static_cast<std::uint64_t>(m) * kFramesPerMinute;
    const Built b = Build(path, minute, frames, 0, m * 60000);
    const std::string name = std::to_string(m) + " min: payload " + std::to_string(static_cast<int>(MiB(static_cast<double>(b.streamBytes)))) +
                             " MiB (" + std::to_string(static_cast<int>(100.0 * static_cast<double>(b.streamBytes) / kPayloadLimit)) +
                             " % of the limit), file " + std::to_string(static_cast<int>(MiB(static_cast<double>(b.fileBytes)))) +
                             " MiB, built in " + std::to_string(static_cast<int>(b.seconds)) + " s";
    // Before the player runs on it: the player's driver removes the file.
    if (m == 10) Breakdown(path);
    ok = b.ok && Play(name.c_str(), path, frames, m == 1 ? 62 : 20, false, met, m == 1, m == 10) && ok;
    if (m == 1) {
      const Built all = Build(path, scrolling, kFramesPerMinute, 0, 60000);
      const std::string title = "1 min scrolling at every tick: payload " +
                                std::to_string(static_cast<int>(MiB(static_cast<double>(all.streamBytes)))) + " MiB";
      ok = all.ok && Play(title.c_str(), path, kFramesPerMinute, 62, false, met, true, false) && ok;
    }
  }
  if (limit) {
    // A payload one KiB under the limit: the frame stream takes what the trailer leaves.
    FrameRecordWriter writer;
    const Bytes key = Record(writer, 0, 0, ScreenPng(0, 0, kW, kH, 0));
    const std::uint64_t sizeText = 8 + FrameSeparator().size();
    const std::uint64_t trailer = 4 + 5 + sizeText + 4 + Compress(key).size() + 6 * FieldSeparator().size();
    const Built b = Build(path, minute, 0, kPayloadLimit - 1024 - trailer, 0);
    const std::string name = "at the limit: payload " + std::to_string(b.streamBytes + trailer) + " bytes of " +
                             std::to_string(kPayloadLimit) + ", " + std::to_string(b.frames) + " frames, built in " +
                             std::to_string(static_cast<int>(b.seconds)) + " s";
    ok = b.ok && Play(name.c_str(), path, b.frames, 10, true, met, false, false) && ok;
  }
  std::error_code ec;
  fs::remove(path, ec);
  std::printf("targets: first frame within 1 s %s; peak private memory within 256 MiB %s; 95 %% on time (1 min) %s; "
              "seeks within 1 s (10 min) %s\n",
              met.firstFrame ? "met" : "MISSED", met.memory ? "met" : "MISSED", met.onTime ? "met" : "MISSED",
              met.seek ? "met" : "MISSED");
  return ok ? 0 : 1;
}
