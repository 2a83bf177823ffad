/*
 * Makes broken and unfinished sample files in memory. A raw four-frame recording gives the
 * key-frame cut, the bare stream and the stream with its tail missing, while a ten-frame PNG one
 * gives the cut among the frames. The companions are encoded from the same raw recording, so their
 * screen size and key frame agree with the interrupted stream.
 */
#include "tools/korvtool/UnplayableFiles.h"

#include "format/RunCompanion.h"
#include "format/Separators.h"
#include "tools/korvtool/TestRecording.h"

namespace korv::tool::testing {
namespace {

// n must not exceed b.size(), since the end iterator is not checked.
Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

Bytes Companion(const TestRecording& rec) {
  RunCompanion c;
  c.intervalMs = 120;
  c.playerTitle = "\xC2\xBC\xCF\xF1";  // 录像
  c.screenSizeText = std::to_string(rec.width) + std::string(FrameSeparator()) + std::to_string(rec.height);
  c.keyFrame = rec.keyFrame;
  return EncodeRunCompanion(c);
}

}  // namespace

Bytes PlayerWithVersionBlock() {
  Bytes b = FakePlayer();
  for (const char* s : {"OriginalFilename", "", "korvplay.exe", ""}) {
    for (const char* c = s;; ++c) {
      b.push_back(static_cast<std::uint8_t>(*c));
      b.push_back(0);
      // Tested after the pushes, so the two-byte terminator is written too: "korvplay.exe" takes
      // 26 bytes.
      if (!*c) break;
    }
  }
  return b;
}

std::vector<NamedFile> UnplayableFiles() {
  TestRecording rec(40, 24, Kind::Raw24, 4);
  for (int i = 0; i < 4; ++i) {
    rec.Paint({i * 8, i * 4, i * 8 + 12, i * 4 + 8}, 30 + static_cast<std::uint32_t>(i));
    rec.AddFrame({{i * 8, i * 4, i * 8 + 12, i * 4 + 8}});
  }
  const Bytes file = rec.File(120, "\xC2\xBC\xCF\xF1", 480);
  const Bytes stream = rec.FrameStream();
  // Whole-screen PNG frames: cut in the middle, the trailer is lost.
  TestRecording many(40, 24, Kind::Png, 5);
  for (std::uint32_t i = 0; i < 10; ++i) {
    many.Paint({0, 0, 40, 24}, 50 + i);
    many.AddFrame({{0, 0, 40, 24}});
  }
  const Bytes manyFile = many.File();
  // Measured past player and separator, so the cut lands halfway through the recorded data.
  const std::size_t head = FakePlayer().size() + ContainerSeparator().size();
  return {
      {"empty.exe", {}},
      {"note.txt", ToBytes("a note\r\nabout a meeting\r\n")},
      {"player.exe", PlayerWithVersionBlock()},
      {"cut-key.exe", Head(file, file.size() - 600)},
      {"cut-frames.exe", Head(manyFile, head + (manyFile.size() - head) / 2)},
      {"interrupted.exe", Head(stream, stream.size() - 30)},
      {"interrupted.exe.korvrun", Companion(rec)},
      {"killed.exe", {}},
      {"killed.exe.korvrun", Companion(rec)},
      {"raw.exe", stream},
  };
}

}  // namespace korv::tool::testing
