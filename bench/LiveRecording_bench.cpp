// The deflate levels of a live recording, on the frames of real recordings:
// for each level choice the CPU it takes and the payload it makes, next to
// the default level on every byte (what a stop that compresses the whole
// stream at once costs). A flush point every 10 frames stands for the
// writer's clock.
//   LiveRecording_bench RECORDING.exe...
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "format/LiveRecording.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"

using korv::Bytes;

namespace {

// Replays the frames of real recordings through the live writer once for each choice of deflate
// levels, and reports processor time and file size. The writer's output goes to a sink that
// discards the bytes and remembers only how far the file reaches, so no disk work enters the
// figures. For each choice, main starts a new writer, appends all frames with regular flush
// points, and times the finish separately.
class CountingSink : public korv::RecordingSink {
 public:
  std::uint64_t end = 0;
  korv::SinkStatus WriteAt(std::uint64_t at, const std::uint8_t*, std::size_t n) override {
    // Taking the maximum means that writing again at an earlier offset does not count twice.
    end = std::max(end, at + n);
    return korv::SinkStatus::Ok;
  }
  bool Truncate(std::uint64_t size) override {
    end = size;
    return true;
  }
  bool Sync() override { return true; }
};

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Choice {
  const char* name;
  korv::LiveLevels levels;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: LiveRecording_bench RECORDING.exe...\n");
    return 2;
  }
  // The empty braces in the last entry keep the defaults LiveLevels itself declares, so that row
  // follows any change to them.
  const Choice choices[] = {
      {"default level on every frame", {6, 6, 6, 6, 0, 1, 0}},
      {"pictures stored, raw 6", {0, 6, 1, 0, 0, 1, 0}},
      {"pictures 1, raw 6", {1, 6, 1, 0, 0, 1, 0}},
      {"pictures 1, PNG rows stored", {1, 6, 1, 0, 0, 1, 1}},
      {"pictures 1, PNG rows of 4K stored", {1, 6, 1, 0, 0, 1, 4096}},
      {"measured (shipped)", {}},
  };
  for (int a = 1; a < argc; ++a) {
    Bytes file;
    if (!korv::ReadWholeFile(argv[a], file)) {
      std::fprintf(stderr, "cannot read %s\n", argv[a]);
      return 1;
    }
    const korv::LoadResult loaded = korv::LoadRecording(file.data(), file.size());
    if (loaded.error != korv::LoadError::None) {
      std::fprintf(stderr, "%s is not a recording\n", argv[a]);
      return 1;
    }
    // The entries, each a frame followed by the separator, are built before the clock starts, so
    // this copying is not charged to any choice.
    std::vector<Bytes> entries;
    std::uint64_t bytes = 0;
    for (const Bytes& f : loaded.recording.frames) {
      Bytes e = f;
      e.insert(e.end(), korv::FrameSeparator().begin(), korv::FrameSeparator().end());
      bytes += e.size();
      entries.push_back(std::move(e));
    }
    korv::RecordingTrailer t;
    t.intervalMs = loaded.recording.intervalMs;
    t.playerTitle = loaded.recording.title;
    // Width and height travel as one text, joined by the same separator that ends the frames.
    t.screenSizeText = std::to_string(loaded.recording.width) + std::string(korv::FrameSeparator()) +
                       std::to_string(loaded.recording.height);
    t.elapsedMs = loaded.recording.durationMs;
    t.keyFrame = loaded.recording.keyFrame;
    std::printf("%s: %zu frames, frame stream %.1f MB, recorded %.1f s\n", argv[a], entries.size(), bytes / 1e6,
                t.elapsedMs / 1000.0);
    for (const Choice& c : choices) {
      // A new sink and writer for each choice let every row start from an empty file.
      CountingSink sink;
      korv::LiveRecordingWriter writer(sink, korv::kFlushSpacing, c.levels);
      const double start = CpuSeconds();
      writer.Start(Bytes{'M', 'Z'});
      for (std::size_t i = 0; i < entries.size(); ++i) {
        writer.Append(entries[i].data(), entries[i].size());
        // Flushes after the 10th, 20th and each further tenth frame; with 25 frames the last five
        // are left for Finish.
        if (i % 10 == 9) writer.FlushPoint();  // about once a second at 100 ms
      }
      const double frames = CpuSeconds() - start;
      // Timed apart from the frames, since this is the work left over for the moment recording
      // stops.
      const double stopAt = CpuSeconds();
      const bool ok = writer.Finish(t);
      const double stop = CpuSeconds() - stopAt;
      // Seconds times 1000 over the frame count: 2 s for 400 frames prints 5.0 ms. A recording
      // without frames prints 0 instead of dividing by zero.
      std::printf("  %-32s %s  CPU while recording %6.2f s (%5.1f ms/frame), at the stop %5.3f s, file %7.2f MB\n",
                  c.name, ok ? "ok" : "FAILED", frames, entries.empty() ? 0.0 : frames * 1000 / entries.size(), stop,
                  sink.end / 1e6);
    }
  }
  return 0;
}
