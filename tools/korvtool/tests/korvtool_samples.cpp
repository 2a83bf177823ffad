// Writes the tool's test recordings into a folder, one per payload kind and
// one of mixed regions, for comparing what the builds make of them; or with
// --unplayable, the files that do not play which the tool tells apart.
//   korvtool_samples [--unplayable] DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "format/FrameRecordWriter.h"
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

}  // namespace

int main(int argc, char** argv) {
  const bool unplayable = argc == 3 && std::string(argv[1]) == "--unplayable";
  if (argc != 2 && !unplayable) {
    std::fprintf(stderr, "usage: korvtool_samples [--unplayable] DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  std::filesystem::create_directories(dir);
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
