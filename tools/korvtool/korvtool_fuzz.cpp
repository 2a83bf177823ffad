// Runs `info` and `frames` (and now and then `verify`, `repair`, `trim`,
// `cut` and `redact`) over mutated recordings: whole-file damage, damage
// inside the payload (compressed again so that it gets past the container),
// and damage inside single frame records. A crash or a sanitizer report is the failure; every execution must
// end in a result or a clean error.
//   korvtool_fuzz [EXECUTIONS] [SEED]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "base/FileIo.h"
#include "codec/PngCodec.h"
#include "export/FrameComposer.h"
#include "format/CompressedBlock.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "tools/korvtool/RecordingInfo.h"
#include "tools/korvtool/TestRecording.h"
#include "tools/korvtool/Tool.h"

namespace {

using namespace korv;
using namespace korv::tool;
using korv::tool::testing::Kind;
using korv::tool::testing::TestRecording;

// A linear congruential generator, so the same seed and execution count repeat the same choices
// and damage. Unsigned wrap-around is part of the step.
struct Rng {
  std::uint64_t s;
  std::uint32_t Next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The high bits of such a generator are the better mixed ones; the shift keeps the top 31.
    return static_cast<std::uint32_t>(s >> 33);
  }
  // Gives 0 to n - 1. For n == 0 it returns 0 without dividing or advancing the state, so callers
  // must still check for an empty buffer before indexing.
  std::size_t Below(std::size_t n) { return n ? Next() % n : 0; }
};

// Copies by the view's length, so zero bytes inside a separator are kept.
void Append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// The payload of a recording, built field by field so it can be damaged
// before it is compressed.
struct Pieces {
  std::vector<Bytes> frames;
  Bytes key;
  Text size;
  std::int32_t interval = 100;
};

// Every frame is followed by a frame separator, the last one included, and every later field ends
// with a field separator. With no frames the payload starts directly with a field separator.
Bytes PayloadOf(const Pieces& p) {
  Bytes out;
  for (const Bytes& f : p.frames) {
    out.insert(out.end(), f.begin(), f.end());
    Append(out, FrameSeparator());
  }
  Append(out, FieldSeparator());
  PutI32(out, p.interval);
  Append(out, FieldSeparator());
  Append(out, "\xD5\xFD\xD4\xDA");
  Append(out, FieldSeparator());
  Append(out, p.size);
  Append(out, FieldSeparator());
  PutI32(out, 1000);
  Append(out, FieldSeparator());
  // The key is compressed on its own here and again with the whole payload in FileOf. Damage done
  // to Pieces::key therefore sits beneath both layers and leaves them intact.
  const Bytes key = Compress(p.key);
  out.insert(out.end(), key.begin(), key.end());
  Append(out, FieldSeparator());
  return out;
}

// Compresses whatever payload it is given, so bytes damaged beforehand still arrive in a
// well-formed block.
Bytes FileOf(const Bytes& payload) {
  Bytes out = korv::tool::testing::FakePlayer();
  Append(out, ContainerSeparator());
  const Bytes block = Compress(payload);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

// Damage of a few kinds, aimed at the fields readers trust.
void Mutate(Bytes& b, Rng& rng) {
  static const std::int32_t extremes[] = {0, -1, 1, INT32_MIN, INT32_MAX, 0x7FFF, -0x10000, 65536, 1 << 20};
  // One to four rounds, each working on the result of the one before. A round may find the buffer
  // already emptied, hence the size checks in the cases.
  const int rounds = 1 + static_cast<int>(rng.Below(4));
  for (int r = 0; r < rounds; ++r) {
    switch (rng.Below(7)) {
      case 0:
        if (!b.empty()) b[rng.Below(b.size())] ^= static_cast<std::uint8_t>(1u << rng.Below(8));
        break;
      case 1:
        if (!b.empty()) b[rng.Below(b.size())] = static_cast<std::uint8_t>(rng.Next());
        break;
      case 2:
        // The last possible start is size - 4, so the four bytes written stay inside the buffer.
        if (b.size() >= 4) StoreI32(&b[rng.Below(b.size() - 3)], extremes[rng.Below(std::size(extremes))]);
        break;
      case 3:
        // Cuts to any length from 0 up to the present size, so it can empty the buffer or leave it
        // as it is.
        b.resize(rng.Below(b.size() + 1));
        break;
      case 4: {
        const std::string_view seps[] = {FrameSeparator(), FieldSeparator(), ContainerSeparator(),
                                         std::string_view("\x02\x04\x05\x04\x05\x08\x08\x06\x09", 9)};
        const std::string_view s = seps[rng.Below(4)];
        // The + 1 lets a separator land after the last byte as well as before any other.
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(rng.Below(b.size() + 1)), s.begin(), s.end());
        break;
      }
      case 5:  // a region header field: BMP size and depth, PNG IHDR
        if (b.size() > 40) {
          // The offset is at most size - 5, which leaves room for four bytes. With 41 bytes,
          // Below(16) gives offsets 21 to 36, and the write ends at byte 39 at the latest.
          const std::size_t at = 21 + rng.Below(std::min<std::size_t>(b.size() - 25, 60));
          StoreI32(&b[at], extremes[rng.Below(std::size(extremes))]);
        }
        break;
      default:
        if (!b.empty()) {
          // The range is bounded by the bytes left after from, and at most 63 bytes go; n may be
          // 0, which removes nothing.
          const std::size_t from = rng.Below(b.size()), n = rng.Below(std::min<std::size_t>(b.size() - from, 64));
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
        }
    }
  }
}

std::size_t RunInfoAndFrames(const Bytes& file, PictureDecoder& decoder) {
  const LoadResult loaded = LoadRecording(file.data(), file.size());
  if (loaded.error != LoadError::None) return 0;
  const RecordingInfo info = Inspect(loaded.recording);
  std::size_t sink = InfoText(info).size() + InfoJson(info).size();
  if (!PictureSizeAllowed(loaded.recording.width, loaded.recording.height) ||
      static_cast<std::int64_t>(loaded.recording.width) * loaded.recording.height > 4096 * 4096) {
    return sink;  // the tool refuses these the same way; large ones only cost time here
  }
  ComposeRecording(loaded.recording, decoder, [](std::size_t i) { return i % 3 == 0; },
                   [&](std::size_t, const Picture& p) {
                     Bytes png;
                     EncodeRgbPng(p.View(), png);
                     sink += png.size();
                     return true;
                   });
  return sink;
}

// One small recording of each payload kind, as pieces.
std::vector<Pieces> Seeds() {
  std::vector<Pieces> seeds;
  const Kind kinds[] = {Kind::Raw24, Kind::Raw8, Kind::Raw4, Kind::Raw1, Kind::Raw16, Kind::Raw32, Kind::Png, Kind::Jpeg};
  for (Kind kind : kinds) {
    TestRecording rec(64, 48, kind, 7, kind == Kind::Jpeg);
    rec.Paint({8, 8, 24, 16}, 1);
    rec.Paint({40, 0, 64, 48}, 2);
    rec.AddFrame({{8, 8, 24, 16}, {40, 0, 64, 48}});
    rec.AddEmptyTick();
    rec.Paint({0, 40, 16, 48}, 3);
    rec.AddFrame({{0, 40, 16, 48}});
    seeds.push_back({rec.frames, rec.keyFrame, "64" + std::string(FrameSeparator()) + "48", 100});
  }
  return seeds;
}

// A recording file made of the seed, damaged in its file, its payload or one piece.
Bytes Mutated(Pieces p, Rng& rng) {
  Bytes file;
  switch (rng.Below(3)) {
    case 0:
      file = FileOf(PayloadOf(p));
      Mutate(file, rng);
      break;
    case 1: {
      Bytes payload = PayloadOf(p);
      Mutate(payload, rng);
      file = FileOf(payload);
      break;
    }
    default: {
      const std::size_t which = rng.Below(p.frames.size() + 2);
      if (which < p.frames.size()) {
        Mutate(p.frames[which], rng);
      } else if (which == p.frames.size()) {
        Mutate(p.key, rng);
      } else {
        Bytes s = ToBytes(p.size);
        Mutate(s, rng);
        p.size = std::string(AsView(s));
      }
      file = FileOf(PayloadOf(p));
    }
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  const long executions = argc > 1 ? std::atol(argv[1]) : 2000;
  Rng rng{argc > 2 ? static_cast<std::uint64_t>(std::atoll(argv[2])) : 12345};
  auto decoder = MakePictureDecoder();

  const std::vector<Pieces> seeds = Seeds();

  // Also the command line itself, through files, now and then.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvtool-fuzz-" + std::to_string(std::random_device()()));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  long loaded = 0;
  for (long n = 0; n < executions; ++n) {
    const Bytes file = Mutated(seeds[rng.Below(seeds.size())], rng);
    if (LoadRecording(file.data(), file.size()).error == LoadError::None) ++loaded;
    RunInfoAndFrames(file, *decoder);
    if (n % 50 == 0) {
      WriteWholeFile(dir / "m.exe", file, WriteSync::Cache);
      std::ostringstream out, err;
      ToolIo io{out, err, false, [](const char*) { return std::string(); }, {}, {}};
      const std::string f = (dir / "m.exe").string(), d = (dir / "frames").string();
      RunTool({"info", f, "--json"}, io);
      RunTool({"frames", f, d, "--every", "2", "--scale", "16"}, io);
      RunTool({"verify", f}, io);
      RunTool({"repair", f, (dir / "r.exe").string(), "--interval", "100", "--size", "64x48", "--player", f}, io);
      const std::string e = (dir / "e.exe").string();
      RunTool({"trim", f, e, "--from", "0.1", "--player", f}, io);
      RunTool({"cut", f, e, "--from", "0", "--to", "0.2", "--player", f}, io);
      RunTool({"redact", f, e, "--box", "4,4,40,30", "--from", "0.1", "--to", "0.2", "--player", f}, io);
    }
  }
  std::filesystem::remove_all(dir, ec);
  std::printf("korvtool_fuzz: %ld executions, %ld loaded as recordings, no crash\n", executions, loaded);
  return 0;
}
