/*
 * Writes every n-th picture of a recording to a directory as PNG files. The options are checked
 * first, then the recording is opened and the directory made, so a bad command leaves nothing on
 * disk. ComposeRecording builds the pictures in order on this thread and hands the chosen ones to
 * the pool, whose workers scale, encode and write them. The pool must be finished before the
 * outcome is known, since a write can still fail after the last picture is queued.
 */
#include "tools/korvtool/Commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/FileIo.h"
#include "codec/PngCodec.h"
#include "export/FrameComposer.h"
#include "export/PictureScale.h"
#include "export/RecordingFrames.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/FrameWriterPool.h"

namespace korv::tool {

int Frames(const CommandArgs& a, ToolIo& io) {
  if (a.positional.size() != 2) return Fail(io, "frames needs FILE and DIR (see korvtool --help)");
  std::size_t every = 1;
  if (auto v = a.Get("--every")) {
    const auto n = ParseInt(*v);
    if (!n || *n < 1) return Fail(io, "--every needs a positive whole number");
    every = static_cast<std::size_t>(*n);
  }
  std::int32_t scale = 0;
  if (!ScaleOption(a, io, scale)) return 1;
  RecordingFrames rec;
  if (!OpenForCommand(a.positional[0], io, rec) || !CheckScreen(rec.width(), rec.height(), a.positional[0], io)) return 1;

  const std::filesystem::path dir = PathFromUtf8(a.positional[1]);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Tests the directory itself, because create_directories also returns false when it already
  // exists.
  if (!std::filesystem::is_directory(dir, ec)) return Fail(io, "cannot create directory " + a.positional[1]);

  auto decoder = MakePictureDecoder();
  // The key frame is picture 0, so there is one picture more than there are delta frames.
  const std::size_t total = rec.frameCount() + 1;
  // Wide enough for the highest index, so names sort in frame order: 6 digits up to 999999 delta
  // frames, 7 from 1000000.
  const int digits = std::max<int>(6, static_cast<int>(std::to_string(total - 1).size()));
  // Composing is sequential; encoding and writing the PNG files is what costs,
  // so that runs on worker threads while the next frames are composed.
  FrameWriterPool pool([&](std::size_t i, const Picture& picture) {
    // Runs on several workers at once, so its buffers are its own and it only reads scale, digits
    // and dir.
    Bytes png;
    if (scale) EncodeRgbPng(ScalePicture(picture, scale, ScaledHeight(picture, scale)).View(), png);
    else EncodeRgbPng(picture.View(), png);
    char name[48];
    std::snprintf(name, sizeof name, "frame-%0*zu.png", digits, i);
    const bool written = WriteWholeFile(dir / name, png, WriteSync::Cache);
    return png.empty() || !written ? std::string("cannot write ") + name : std::string();
  });
  std::size_t queued = 0;
  bool stopped = false;
  const bool read = ComposeRecording(
      rec, *decoder, [&](std::size_t i) { return i % every == 0; },
      [&](std::size_t i, const Picture& picture) {
        // Remembers that the pool ended the walk, so that the false result below is not reported
        // as an unreadable frame.
        if (!pool.Add(i, picture)) {
          stopped = true;
          return false;
        }
        ++queued;
        if (io.progress) io.err << "\rframes: " << i + 1 << "/" << total << std::flush;
        return true;
      });
  // Waits for the workers; a write error takes precedence over a read error.
  const std::string failure = pool.Finish();
  const std::size_t written = failure.empty() ? queued : 0;
  if (io.progress) io.err << "\n";
  if (!failure.empty()) return Fail(io, failure);
  if (!read && !stopped) return Fail(io, a.positional[0] + ": a delta frame is too long to read");
  io.out << written << (written == 1 ? " frame" : " frames") << " written to " << a.positional[1] << "\n";
  return 0;
}

}  // namespace korv::tool
