// Streamed playback of long recordings. BuildRecordingFile turns synthetic
// 1920x1080 delta frames at 100 ms into recordings of 1, 10 and 60 minutes
// (and one just under the payload limit); RecordingStream and FrameCursor
// then play the mapped file: open to first frame, frame throughput, the
// index pass, seeks, peak memory. Each length is built twice: with the
// writer's flush points and without (as older files are). The cost of the
// flush points is measured on PNG-like and on raw (BMP-like) frames.
//   RecordingStream_bench [work dir] [minutes...] [--map] [--no-limit] [--no-cost]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "format/ByteSource.h"
#include "format/CompressedBlock.h"
#include "format/FileByteSource.h"
#include "format/FrameCursor.h"
#include "format/FrameRecordWriter.h"
#include "format/RecordingFile.h"
#include "format/RecordingStream.h"
#include "format/Separators.h"

namespace fs = std::filesystem;
using korv::Bytes;

namespace {

constexpr std::uint64_t kPayloadLimit = 0x3FFFFFFF;  // the largest length whose double is positive
constexpr int kFramesPerMinute = 600;                // 100 ms

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
double Ms(std::chrono::steady_clock::time_point since) { return Seconds(since) * 1000; }
double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// ---- memory ------------------------------------------------------------------

#ifdef _WIN32
struct Memory {
  double privateMiB = 0;   // committed private bytes (what the 32-bit budget is about)
  double residentMiB = 0;  // working set, mapped file pages included
};
// Committed private regions, summed over the address space: Wine reports no
// PrivateUsage.
Memory Now() {
  std::uint64_t committed = 0;
  MEMORY_BASIC_INFORMATION m{};
  for (const char* p = nullptr; VirtualQuery(p, &m, sizeof m) == sizeof m;
       p = static_cast<const char*>(m.BaseAddress) + m.RegionSize) {
    if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) committed += m.RegionSize;
  }
  PROCESS_MEMORY_COUNTERS c{};
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return {MiB(committed), MiB(c.WorkingSetSize)};
}
double PeakResidentMiB() {
  PROCESS_MEMORY_COUNTERS c{};
  GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
  return MiB(c.PeakWorkingSetSize);
}
void ResetPeak() {}
#else
struct Memory {
  double privateMiB = 0;
  double residentMiB = 0;
};
long StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}
Memory Now() { return {StatusKiB("RssAnon:") / 1024.0, StatusKiB("VmRSS:") / 1024.0}; }
double PeakResidentMiB() { return StatusKiB("VmHWM:") / 1024.0; }
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
#endif

struct PeakTracker {
  double privateMiB = 0;
  void Sample() { privateMiB = std::max(privateMiB, Now().privateMiB); }
};

// ---- the mapped file -----------------------------------------------------------

class MappedFile {
 public:
  explicit MappedFile(const fs::path& path) {
#ifdef _WIN32
    file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER n{};
    GetFileSizeEx(file_, &n);
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping_) return;
    data_ = static_cast<const std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    if (data_) size_ = static_cast<std::size_t>(n.QuadPart);
#else
    fd_ = open(path.c_str(), O_RDONLY);
    if (fd_ < 0) return;
    struct stat st {};
    fstat(fd_, &st);
    void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<const std::uint8_t*>(p);
    size_ = static_cast<std::size_t>(st.st_size);
#endif
  }
  ~MappedFile() {
#ifdef _WIN32
    if (data_) UnmapViewOfFile(data_);
    if (mapping_) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
#else
    if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
    if (fd_ >= 0) close(fd_);
#endif
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
#ifdef _WIN32
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// ---- synthetic frames ------------------------------------------------------------

struct Rng {
  std::uint64_t s;
  std::uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
};

// A text page that scrolls: pixel row y of the document, 16-bit 5-5-5.
void PageRow(std::uint64_t y, std::uint8_t* out, int x0, int w) {
  const std::uint64_t line = y / 20, ly = y % 20;
  for (int x = 0; x < w; ++x) {
    const std::uint64_t gx = static_cast<std::uint64_t>(x0 + x) / 9;
    std::uint64_t h = line * 0x9E3779B97F4A7C15ull ^ gx * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    const bool ink = ly < 14 && (h & 7) != 0 && ((h >> (3 + (ly * 9 + (x0 + x) % 9) % 40)) & 1);
    const std::uint16_t v = ink ? 0x0842 : 0x7FFF;
    out[2 * x] = static_cast<std::uint8_t>(v);
    out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
  }
}

// One tick's delta frame record. Most ticks change a little (caret, clock),
// about a third scroll a band of the text, a few repaint the whole view.
// PNG-like frames carry encoder output (incompressible bytes of the sizes a
// PNG of such a region has); raw frames carry 16-bit rows of the page.
class FrameSource {
 public:
  FrameSource(bool raw, std::uint64_t seed) : raw_(raw), rng_{seed} {}

  const Bytes& Next() {
    const std::uint32_t r = rng_.Below(100);
    int w, h;
    std::size_t pngBytes;
    if (r < 65) {
      w = 24 + static_cast<int>(rng_.Below(64)), h = 16 + static_cast<int>(rng_.Below(16));
      pngBytes = 800 + rng_.Below(3200);
    } else if (r < 95) {
      scroll_ += 3;
      w = 1600, h = 36 + static_cast<int>(rng_.Below(24));
      pngBytes = 35000 + rng_.Below(40000);
    } else {
      scroll_ += 40;
      w = 1600, h = 420 + static_cast<int>(rng_.Below(200));
      pngBytes = 120000 + rng_.Below(100000);
    }
    payload_.clear();
    if (raw_) {
      const int row = ((w * 16 + 31) >> 5) << 2;
      payload_.resize(54 + static_cast<std::size_t>(row) * h);
      payload_[0] = 'B';
      payload_[1] = 'M';
      for (int y = 0; y < h; ++y)
        PageRow(scroll_ + static_cast<std::uint64_t>(h - 1 - y),
                payload_.data() + 54 + static_cast<std::size_t>(y) * row, 160, w);
    } else {
      static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
      payload_.assign(kPng, kPng + 8);
      payload_.resize(pngBytes);
      for (std::size_t i = 8; i + 8 <= payload_.size(); i += 8) {
        const std::uint64_t v = rng_.Next();
        std::memcpy(payload_.data() + i, &v, 8);
      }
    }
    writer_.Start(1);
    writer_.Append(static_cast<std::int32_t>(rng_.Below(1920 - w)), static_cast<std::int32_t>(rng_.Below(1080 - 16)),
                   payload_.data(), static_cast<std::int32_t>(payload_.size()));
    record_ = writer_.Finish();
    const std::string_view sep = korv::FrameSeparator();
    record_.insert(record_.end(), sep.begin(), sep.end());
    return record_;
  }

 private:
  bool raw_;
  Rng rng_;
  std::uint64_t scroll_ = 0;
  korv::FrameRecordWriter writer_;
  Bytes payload_, record_;
};

korv::RecordingTrailer Trailer(int minutes) {
  korv::RecordingTrailer t;
  t.intervalMs = 100;
  t.playerTitle = "bench";
  t.screenSizeText = "1920" + std::string(korv::FrameSeparator()) + "1080";
  t.elapsedMs = minutes * 60000;
  // A full-screen raw key frame of the page.
  korv::FrameRecordWriter w;
  const int row = 1920 * 2;
  Bytes bmp(54 + static_cast<std::size_t>(row) * 1080);
  bmp[0] = 'B';
  bmp[1] = 'M';
  for (int y = 0; y < 1080; ++y)
    PageRow(static_cast<std::uint64_t>(1079 - y), bmp.data() + 54 + static_cast<std::size_t>(y) * row, 0, 1920);
  w.Start(1);
  w.Append(0, 0, bmp.data(), static_cast<std::int32_t>(bmp.size()));
  t.keyFrame = w.Finish();
  return t;
}

// Writes the raw frame stream of `frames` ticks; with a byte target instead
// (frames 0), fills the stream to exactly that many bytes and counts them.
std::uint64_t WriteStream(const fs::path& path, bool raw, std::uint64_t& frames, std::uint64_t bytes = 0) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  FrameSource source(raw, 0x9E3779B97F4A7C15ull);
  std::uint64_t written = 0;
  std::uint64_t i = 0;
  for (; bytes ? written < bytes : i < frames; ++i) {
    Bytes f = source.Next();
    if (bytes && written + f.size() > bytes) {
      // The last frame takes what is left (a frame of at least the separator).
      const std::uint64_t left = bytes - written;
      const std::string_view sep = korv::FrameSeparator();
      f.assign(static_cast<std::size_t>(left < sep.size() ? sep.size() : left), 0x42);
      std::memcpy(f.data() + f.size() - sep.size(), sep.data(), sep.size());
    }
    out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    written += f.size();
  }
  frames = i;
  return written;
}

struct Built {
  bool ok = false;
  std::uint64_t streamBytes = 0, fileBytes = 0, frames = 0;
  double seconds = 0;
};
Built Build(const fs::path& path, bool raw, std::uint64_t frames, bool flushPoints, const korv::RecordingTrailer& t,
            std::uint64_t streamBytes = 0) {
  static const Bytes player(258560, 0x90);
  Built b;
  b.frames = frames;
  b.streamBytes = WriteStream(path, raw, b.frames, streamBytes);
  korv::BuildFileHooks hooks;
  if (!flushPoints) hooks.flushSpacing = UINT64_MAX;  // a stream is never that long: no flush points
  const auto t0 = std::chrono::steady_clock::now();
  b.ok = korv::BuildRecordingFile(path, player, t, &hooks);
  b.seconds = Seconds(t0);
  std::error_code ec;
  b.fileBytes = fs::file_size(path, ec);
  return b;
}

// ---- playback ----------------------------------------------------------------------

// The file read in place (FileByteSource), or mapped whole: a 32-bit
// process cannot map a recording near the payload limit in one view.
bool gMap = false;

bool Play(const char* name, const fs::path& path, std::uint64_t expectFrames) {
  ResetPeak();
  PeakTracker peak;
  peak.Sample();
  const double privateBefore = Now().privateMiB;
  std::unique_ptr<MappedFile> mapped;
  std::unique_ptr<korv::ByteSource> source;
  if (gMap) {
    mapped = std::make_unique<MappedFile>(path);
    if (!mapped->data()) {
      std::printf("%-24s could not map the file (%.0f MiB)\n", name, MiB(fs::file_size(path)));
      return false;
    }
    source = std::make_unique<korv::SpanSource>(mapped->data(), mapped->size());
  } else {
    auto file = std::make_unique<korv::FileByteSource>();
    if (!file->Open(path)) {
      std::printf("%-24s could not open the file\n", name);
      return false;
    }
    source = std::move(file);
  }

  auto t0 = std::chrono::steady_clock::now();
  korv::RecordingStream stream;
  const korv::LoadError err = stream.Open(*source);
  const double openMs = Ms(t0);
  if (err != korv::LoadError::None) {
    std::printf("%-24s open FAILED (%zu pieces)\n", name, stream.pieces());
    return false;
  }
  korv::FrameCursor cursor(stream);
  korv::ByteSpan frame;
  const bool first = cursor.Next(frame) == korv::FrameCursor::Step::Frame;
  const double firstMs = Ms(t0);
  peak.Sample();

  // The pass an open at the flush point leaves for later (a background
  // thread in the player); after a full-pass open the stream has its index.
  korv::RecordingIndex built;
  const korv::RecordingIndex* index = stream.index();
  double indexMs = 0;
  if (!index) {
    t0 = std::chrono::steady_clock::now();
    const korv::PayloadPassResult r = stream.Index(built);
    indexMs = Ms(t0);
    if (r.error != korv::LoadError::None) {
      std::printf("%-24s index FAILED (%zu pieces)\n", name, r.pieces);
      return false;
    }
    index = &built;
  }
  peak.Sample();

  // Every frame in order, as the play thread takes them.
  cursor.Restart();
  t0 = std::chrono::steady_clock::now();
  std::uint64_t frames = 0, bytes = 0;
  korv::FrameCursor::Step step;
  while ((step = cursor.Next(frame)) == korv::FrameCursor::Step::Frame) {
    bytes += frame.size;
    if (++frames % 4096 == 0) peak.Sample();
  }
  const double seqSeconds = Seconds(t0);
  peak.Sample();

  // Seeks without the index (inflating from the start) and with it.
  korv::FrameCursor cold(stream);
  cold.SetIndex(nullptr);
  t0 = std::chrono::steady_clock::now();
  cold.Seek(index->frameCount / 2);
  const bool coldOk = cold.Next(frame) == korv::FrameCursor::Step::Frame;
  const double coldMs = Ms(t0);
  cursor.SetIndex(index);
  t0 = std::chrono::steady_clock::now();
  cursor.Seek(index->frameCount / 2);
  const bool midOk = cursor.Next(frame) == korv::FrameCursor::Step::Frame;
  const double midMs = Ms(t0);
  t0 = std::chrono::steady_clock::now();
  cursor.Seek(index->frameCount / 10);
  const bool backOk = cursor.Next(frame) == korv::FrameCursor::Step::Frame;
  const double backMs = Ms(t0);
  peak.Sample();

  const std::size_t accounted = stream.MemoryBytes() + index->MemoryBytes() + cursor.MemoryBytes() + cold.MemoryBytes();
  const bool ok = first && step == korv::FrameCursor::Step::End && frames == expectFrames &&
                  index->frameCount == expectFrames && coldOk && midOk && backOk;
  std::printf("%-24s %s  %s at open, file %.0f MiB %s, %llu frames\n", name, ok ? "ok" : "FAILED",
              stream.checkedWhole() ? "full pass" : "flush point", MiB(source->Size()), gMap ? "mapped" : "read in place",
              static_cast<unsigned long long>(frames));
  std::printf("  open %.1f ms, first frame %.1f ms, index pass %.0f ms (%zu checkpoints, %.2f MiB)\n", openMs, firstMs,
              indexMs, index->checkpoints.size(), MiB(index->MemoryBytes()));
  std::printf("  sequential %.2f s: %.0f frames/s, %.0f MiB/s of records\n", seqSeconds, frames / seqSeconds,
              MiB(bytes) / seqSeconds);
  std::printf("  seek to 50%% without index %.0f ms; with index: to 50%% %.1f ms, back to 10%% %.1f ms\n", coldMs,
              midMs, backMs);
  std::printf(
      "  memory: stream+index+2 cursors %.2f MiB accounted (key frame %.2f MiB, largest frame %.2f MiB); private peak "
      "+%.1f MiB; resident peak %.0f MiB (mapped file pages included)\n",
      MiB(accounted), MiB(stream.info().keyFrame.size()), MiB(index->largestFrame), peak.privateMiB - privateBefore,
      PeakResidentMiB());
  return ok;
}

bool Check(const fs::path& path) {
  const auto t0 = std::chrono::steady_clock::now();
  const korv::RecordingCheck c = korv::CheckRecordingFile(path);
  std::printf("  CheckRecordingFile: %zu and %zu pieces, %.2f s\n", c.containerPieces, c.payloadPieces, Seconds(t0));
  return c.Valid();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = fs::temp_directory_path();
  std::vector<int> minutes;
  bool limit = true, cost = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--map")
      gMap = true;
    else if (a == "--no-limit")
      limit = false;
    else if (a == "--no-cost")
      cost = false;
    else if (std::isdigit(static_cast<unsigned char>(a[0])))
      minutes.push_back(std::atoi(a.c_str()));
    else
      dir = a;
  }
  if (minutes.empty()) minutes = {1, 10, 60};
  const fs::path path = dir / "korv_stream_bench.exe";
  bool ok = true;

  if (cost) {
    std::printf("flush point cost, 10 minutes (6000 frames):\n");
    for (bool raw : {false, true}) {
      const Built with = Build(path, raw, 10 * kFramesPerMinute, true, Trailer(10));
      const Built without = Build(path, raw, 10 * kFramesPerMinute, false, Trailer(10));
      const std::uint64_t points = with.streamBytes / korv::kFlushSpacing + 1;
      const double extra = static_cast<double>(with.fileBytes) - static_cast<double>(without.fileBytes);
      std::printf(
          "  %-9s stream %.0f MiB -> %.1f MiB; %llu flush points: %+.0f bytes (%+.4f%%, %.0f bytes each); build %.1f s "
          "/ %.1f s\n",
          raw ? "raw" : "PNG-like", MiB(with.streamBytes), MiB(without.fileBytes),
          static_cast<unsigned long long>(points), extra, 100 * extra / static_cast<double>(without.fileBytes),
          extra / static_cast<double>(points), with.seconds, without.seconds);
      ok = ok && with.ok && without.ok;
    }
  }

  for (int m : minutes) {
    for (bool flushPoints : {true, false}) {
      const std::uint64_t frames = static_cast<std::uint64_t>(m) * kFramesPerMinute;
      const Built b = Build(path, false, frames, flushPoints, Trailer(m));
      const std::string name = std::to_string(m) + " min, " + (flushPoints ? "new file" : "older file");
      std::printf("%s: payload %.0f MiB (%.3f of the limit), built in %.1f s\n", name.c_str(), MiB(b.streamBytes),
                  static_cast<double>(b.streamBytes) / kPayloadLimit, b.seconds);
      ok = b.ok && Play(name.c_str(), path, frames) && ok;
      if (flushPoints) ok = Check(path) && ok;
    }
  }

  if (limit) {
    // A payload one KiB under the limit: the stream takes what the trailer leaves.
    const korv::RecordingTrailer t = Trailer(60);
    const std::uint64_t trailer =
        4 + t.playerTitle.size() + t.screenSizeText.size() + 4 + korv::Compress(t.keyFrame).size() + 6 * 14;
    const std::uint64_t target = kPayloadLimit - 1024 - trailer;
    const Built b = Build(path, false, 0, true, t, target);
    std::printf("at the limit: payload %llu bytes (limit %llu), built in %.1f s\n",
                static_cast<unsigned long long>(b.streamBytes + trailer),
                static_cast<unsigned long long>(kPayloadLimit), b.seconds);
    ok = b.ok && Play("at the limit", path, b.frames) && ok;
    ok = Check(path) && ok;
  }
  std::error_code ec;
  fs::remove(path, ec);
  return ok ? 0 : 1;
}
