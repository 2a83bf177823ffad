// Writes the tool's test recordings into a folder, one per payload kind and
// one of mixed regions, for comparing what the builds make of them; or with
// --unplayable, the files that do not play which the tool tells apart; or
// with --hostile, valid files that ask a reader for far more memory than
// they take on disk.
//   korvtool_samples [--unplayable | --hostile] DIR
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>

#include "base/FileIo.h"
#include "format/FrameRecordWriter.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "testing/BlankPng.h"
#include "testing/CodecPayload.h"
#include "testing/FileBytes.h"
#include "testing/RawPayload.h"
#include "tools/korvtool/TestRecording.h"
#include "tools/korvtool/UnplayableFiles.h"

namespace {

using korv::Bytes;
using korv::tool::testing::Kind;
using korv::tool::testing::TestRecording;

TestRecording Typing(Kind kind) {
  TestRecording rec(96, 64, kind, 5, kind == Kind::Jpeg);
  for (int i = 0; i < 6; ++i) {
    const korv::tool::testing::Rect r{i * 12, i * 8, i * 12 + 30, i * 8 + 20};
    rec.Paint(r, 40 + static_cast<std::uint32_t>(i));
    rec.AddFrame({r});
  }
  rec.AddEmptyTick();
  rec.Paint({0, 0, 96, 64}, 60);
  rec.AddFrame({{0, 0, 96, 64}});
  return rec;
}

// The regions the recorder writes besides the tool's own: palette PNGs, a
// translucent PNG, a JPEG and raw bitmaps, overlapping and off the edges.
TestRecording Mixed() {
  TestRecording rec(96, 64, Kind::Raw24, 9);
  auto gradient = [](int x, int y) { return static_cast<std::uint32_t>((x * 9) << 16 | (y * 7) << 8 | 0x40); };
  auto stripes = [](int x, int y) { return static_cast<std::uint32_t>((x / 3 + y) % 5 * 0x302010); };
  korv::FrameRecordWriter writer;
  writer.Start(5);
  const Bytes parts[] = {korv::test::CodecPng(40, 30, stripes), korv::test::CodecJpeg(50, 40, gradient, 80),
                         korv::test::TranslucentPng(30, 30, {200, 40, 90}, 120),
                         korv::test::RawPayload(8, 21, 13, [](int x, int y) { return static_cast<std::uint32_t>(x * y); }),
                         korv::test::RawPayload(16, 17, 9, [](int x, int y) { return static_cast<std::uint32_t>(x * 1000 + y); })};
  const int at[][2] = {{-5, -4}, {30, 20}, {20, 10}, {80, 55}, {3, 50}};
  for (int i = 0; i < 5; ++i)
    writer.Append(at[i][0], at[i][1], parts[i].data(), static_cast<std::int32_t>(parts[i].size()));
  rec.AddRecord(writer.Finish(), rec.expected.back());
  return rec;
}

Bytes OneRegion(const Bytes& payload) {
  korv::FrameRecordWriter writer;
  writer.Start(1);
  writer.Append(0, 0, payload.data(), static_cast<std::int32_t>(payload.size()));
  return writer.Finish();
}

// A recording of a 96 x 64 screen built by the recorder's own writer from
// a raw stream of `frames`, with `size` as its screen size text.
void Build(const std::filesystem::path& path, const Bytes& keyFrame, const std::string& size,
           const std::function<void(korv::File&)>& frames) {
  {
    korv::File f;
    f.Open(path, korv::File::Mode::Write);
    frames(f);
  }
  korv::RecordingTrailer t;
  t.intervalMs = 100;
  t.playerTitle = "hostile";
  t.screenSizeText = size;
  t.elapsedMs = 1000;
  t.keyFrame = keyFrame;
  // Two bytes stand for the player: the harness puts a real one in their place.
  korv::BuildRecordingFile(path, Bytes{'M', 'Z'}, t);
}

void WriteHostile(const std::filesystem::path& dir) {
  const std::string sep(korv::FrameSeparator());
  const std::string screen = "96" + sep + "64";
  const Bytes key = OneRegion(korv::test::RawPayload(24, 96, 64, [](int x, int y) { return static_cast<std::uint32_t>(x * y); }));
  const Bytes zeros = OneRegion(korv::test::BlankPng(20000));
  auto one = [&](const Bytes& record) {
    return [&record, &sep](korv::File& f) {
      f.Write(record.data(), record.size());
      f.Write(sep.data(), sep.size());
    };
  };
  Build(dir / "huge-size.exe", key, std::string(5000, '9') + sep + std::string(5000, '9'), one(key));
  Build(dir / "png-region.exe", key, screen, one(zeros));
  Build(dir / "png-key.exe", zeros, screen, one(key));
  // A payload of a billion bytes: records of zeros, which the view skips
  // and zlib shrinks a thousandfold.
  Build(dir / "billion.exe", key, screen, [&](korv::File& f) {
    const Bytes chunk((1u << 20) - sep.size(), 0);
    for (int i = 0; i < 953; ++i) {
      f.Write(chunk.data(), chunk.size());
      f.Write(sep.data(), sep.size());
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  const bool unplayable = mode == "--unplayable";
  if (argc != 2 && !unplayable && mode != "--hostile") {
    std::fprintf(stderr, "usage: korvtool_samples [--unplayable | --hostile] DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  std::filesystem::create_directories(dir);
  if (mode == "--hostile") {
    WriteHostile(dir);
    return 0;
  }
  if (unplayable) {
    for (const auto& f : korv::tool::testing::UnplayableFiles()) korv::test::WriteFileBytes(dir / f.name, f.bytes);
    return 0;
  }
  const struct {
    const char* name;
    Kind kind;
  } kinds[] = {{"raw1", Kind::Raw1},   {"raw4", Kind::Raw4},   {"raw8", Kind::Raw8}, {"raw16", Kind::Raw16},
               {"raw24", Kind::Raw24}, {"raw32", Kind::Raw32}, {"png", Kind::Png},   {"jpeg", Kind::Jpeg}};
  for (const auto& k : kinds) korv::test::WriteFileBytes(dir / (std::string(k.name) + ".exe"), Typing(k.kind).File());
  korv::test::WriteFileBytes(dir / "mixed.exe", Mixed().File());
  return 0;
}
