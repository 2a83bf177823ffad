// BuildRecordingFile on a large synthetic frame stream: throughput and peak
// memory, next to plain compress2 over the same bytes in the same run.
//   BuildRecordingFile_bench [MiB] [work dir]     (default 256 MiB, /tmp)
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "format/FrameRecordWriter.h"
#include "format/CompressedBlock.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"

namespace fs = std::filesystem;
using korv::Bytes;

namespace {

// Peak resident set since the last reset, from /proc (Linux).
long PeakRssKiB() {
  // VmHWM is the kernel's high-water mark in kB; atol skips the blanks after the six characters of
  // the label and stops at the unit. The result is -1 where the file or the line does not exist.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}
// Writing 5 sets the high-water mark back to the current resident size. The temporary stream
// closes at the end of the statement, so the reset is done before the next reading.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Frame entries of screen-like content: a directory entry, the marker, a raw
// 24-bit region of smooth rows with some noise, then FrameSeparator.
void WriteStream(const fs::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The fixed seed makes two calls with the same size write the same bytes; main relies on this to
  // give both compressors equal input.
  std::mt19937 rng(42);
  Bytes frame;
  std::uint64_t written = 0;
  // Frames are written whole, so the stream can end up to one frame beyond the requested size.
  while (written < bytes) {
    const std::uint32_t w = 64 + rng() % 512, h = 16 + rng() % 256;
    // A 24-bit row is padded to a multiple of four bytes: w = 65 has 195 bytes of pixels and a row
    // of 196.
    const std::uint32_t row = ((w * 24 + 31) >> 5) << 2;
    frame.clear();
    korv::PutI32(frame, static_cast<std::int32_t>(rng() % 1920));
    korv::PutI32(frame, static_cast<std::int32_t>(rng() % 1080));
    korv::PutI32(frame, static_cast<std::int32_t>(54 + row * h));
    frame.insert(frame.end(), korv::kFrameMarker, korv::kFrameMarker + 9);
    // The 54 header bytes stay zero from the resize. p is taken after it, because growing the
    // vector may move its storage.
    frame.resize(frame.size() + 54 + static_cast<std::size_t>(row) * h);
    std::uint8_t* p = frame.data() + frame.size() - static_cast<std::size_t>(row) * h;
    const std::uint8_t base = static_cast<std::uint8_t>(rng());
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < row; ++x)
        p[y * row + x] = (rng() % 10 == 0) ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(base + x / 3 + y);
    const auto sep = korv::FrameSeparator();
    frame.insert(frame.end(), sep.begin(), sep.end());
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    written += frame.size();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const fs::path path = dir / "korv_bench_recording.exe";

  WriteStream(path, mib << 20);
  const std::uint64_t streamSize = fs::file_size(path);

  korv::RecordingTrailer trailer;
  trailer.intervalMs = 100;
  trailer.playerTitle = "title";
  trailer.screenSizeText = "1920" + std::string(korv::FrameSeparator()) + "1080";
  trailer.elapsedMs = 60000;
  trailer.keyFrame = Bytes(1920 * 1080 * 3 / 4, 7);
  const Bytes player(258560, 0x90);

  // The player and the key frame are already allocated, so the later peak includes them as well as
  // what the build adds; rssBefore shows that share.
  ResetPeakRss();
  const long rssBefore = PeakRssKiB();
  auto t0 = std::chrono::steady_clock::now();
  const bool built = korv::BuildRecordingFile(path, player, trailer);
  const double buildSeconds = Seconds(t0);
  const long buildPeak = PeakRssKiB();
  const std::uint64_t fileSize = fs::file_size(path);

  // The same stream bytes in memory, through one compress2 call.
  fs::remove(path);
  // The build worked on this same path, so the stream has to be generated again.
  WriteStream(path, mib << 20);
  Bytes stream(static_cast<std::size_t>(streamSize));
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  // Incompressible data grows slightly under deflate, hence the extra room. The buffer is
  // allocated and zeroed before the clock starts.
  uLongf room = static_cast<uLongf>(stream.size() + stream.size() / 1000 + 1024);
  Bytes out(room);
  t0 = std::chrono::steady_clock::now();
  const int rc = compress2(out.data(), &room, stream.data(), static_cast<uLong>(stream.size()), Z_DEFAULT_COMPRESSION);
  const double zlibSeconds = Seconds(t0);
  fs::remove(path);

  const double streamMiB = static_cast<double>(streamSize) / (1 << 20);
  std::printf("frame stream             %.1f MiB\n", streamMiB);
  std::printf("BuildRecordingFile       %s, %.2f s, %.1f MiB/s, file %.1f MiB\n", built ? "ok" : "FAILED",
              buildSeconds, streamMiB / buildSeconds, static_cast<double>(fileSize) / (1 << 20));
  std::printf("  peak RSS               %.1f MiB (%.1f MiB before)\n", buildPeak / 1024.0, rssBefore / 1024.0);
  std::printf("compress2                %s, %.2f s, %.1f MiB/s\n", rc == Z_OK ? "ok" : "FAILED", zlibSeconds,
              streamMiB / zlibSeconds);
  // Both sides handle the same stream, so the inverse ratio of the times is the ratio of the
  // throughputs: 10 s for the build against 9 s for compress2 prints 0.900.
  std::printf("throughput ratio         %.3f\n", zlibSeconds / buildSeconds);
  return built && rc == Z_OK ? 0 : 1;
}
