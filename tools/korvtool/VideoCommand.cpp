/*
 * Turns a recording into an MP4, GIF or WebM file. The arguments are checked first, then the
 * recording is opened, and then one of two routes is taken: the built-in encoder, or an ffmpeg
 * process for .webm output or when --ffmpeg is given. On the ffmpeg route the composed pictures,
 * scaled if asked, go to the process as raw BGR bytes, so the size in its arguments must match
 * what is piped.
 */
#include "tools/korvtool/Commands.h"

#include <algorithm>
#include <cctype>

#include "export/FrameComposer.h"
#include "export/PictureScale.h"
#include "export/RecordingFrames.h"
#include "export/VideoEncode.h"
#include "tools/korvtool/CommandArgs.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/ProcessPipe.h"

namespace korv::tool {
namespace {

std::vector<std::string> FfmpegArgs(const std::string& ext, std::int32_t w, std::int32_t h,
                                    std::int32_t intervalMs, const std::string& out) {
  // Raw video has no header, so size, pixel format and rate must stand before -i, where they apply
  // to the input. The rate stays a fraction: 120 ms gives 1000/120, not a rounded 8.33.
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "rawvideo", "-pix_fmt", "bgr24",
                                   "-s", std::to_string(w) + "x" + std::to_string(h),
                                   "-framerate", "1000/" + std::to_string(intervalMs),
                                   "-i", "-"};
  if (ext == ".gif") {
    // One copy of the frames yields the palette and the other is drawn with it, so the colours fit
    // this recording.
    args.insert(args.end(), {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"});
  } else {
    // 4:2:0 video needs even sides.
    args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p"});
    if (ext == ".mp4") args.insert(args.end(), {"-c:v", "libx264", "-movflags", "+faststart"});
    // With VP9 a zero bit rate leaves the quality to -crf alone.
    if (ext == ".webm") args.insert(args.end(), {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "32"});
  }
  args.push_back(out);
  return args;
}

// Through ffmpeg from PATH: what it always did, and WebM.
int VideoWithFfmpeg(const CommandArgs& a, ToolIo& io, const RecordingFrames& rec, const std::string& ext,
                    std::int32_t scale) {
  const std::string& outName = a.positional[1];
  const std::string ffmpeg = FindOnPath("ffmpeg", io.env ? io.env("PATH") : std::string());
  if (ffmpeg.empty()) return Fail(io, "ffmpeg was not found on PATH; install ffmpeg to make videos");
  const std::int32_t w = scale ? scale : rec.width();
  // Rounded to the nearest row, in 64 bits so the product cannot overflow: 1366x768 at width 640
  // gives 360, where plain division gives 359. A very flat screen still keeps one row.
  const std::int32_t h = scale ? static_cast<std::int32_t>(std::max<std::int64_t>(
                                     1, (static_cast<std::int64_t>(rec.height()) * scale + rec.width() / 2) / rec.width()))
                               : rec.height();
  ProcessPipe pipe;
  if (!pipe.Start(ffmpeg, FfmpegArgs(ext, w, h, rec.intervalMs(), outName))) return Fail(io, "cannot start " + ffmpeg);
  auto decoder = MakePictureDecoder();
  // One more than frameCount(), for the key frame.
  const std::size_t total = rec.frameCount() + 1;
  bool broken = false;
  const bool read = ComposeRecording(
      rec, *decoder, [](std::size_t) { return true; },
      [&](std::size_t i, const Picture& picture) {
        const bool ok = scale ? [&] {
          const Picture scaled = ScalePicture(picture, w, h);
          return pipe.Write(scaled.bgr.data(), scaled.bgr.size());
        }()
                              : pipe.Write(picture.bgr.data(), picture.bgr.size());
        if (!ok) {
          broken = true;
          return false;
        }
        if (io.progress) io.err << "\rvideo: frame " << i + 1 << "/" << total << std::flush;
        return true;
      });
  if (io.progress) io.err << "\n";
  const int status = pipe.Finish();
  // The exit status comes first because an ffmpeg that fails also breaks the pipe, and its status
  // says more. broken comes before read so that a stopped pipe is not blamed on a delta frame.
  if (status != 0) return Fail(io, "ffmpeg failed (exit status " + std::to_string(status) + ")");
  if (broken) return Fail(io, "ffmpeg stopped reading the frames");
  if (!read) return Fail(io, a.positional[0] + ": a delta frame is too long to read");
  io.out << total << " frames written to " << outName << "\n";
  return 0;
}

// "[#####.....] 40% 260/651" on a terminal, redrawn as the percentage moves.
class ProgressBar {
 public:
  explicit ProgressBar(ToolIo& io) : io_(io) {}
  // Draws only when the whole percentage changes: of 1000 steps, 400 to 409 print once. A total of
  // 0 counts as finished, which avoids dividing by zero. done must not pass total, or the number
  // of dots would go negative.
  void Show(std::uint64_t done, std::uint64_t total) {
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (percent == shown_) return;
    shown_ = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    io_.err << "\rvideo: [" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << percent
            << "% " << done << "/" << total << std::flush;
  }
  void End() {
    if (shown_ >= 0) io_.err << "\n";
  }

 private:
  ToolIo& io_;
  // No real percentage, so even 0% is drawn the first time, and End() can tell that nothing was
  // shown.
  int shown_ = -1;
};

}  // namespace

int Video(const CommandArgs& a, ToolIo& io) {
  if (a.positional.size() != 2) return Fail(io, "video needs FILE and OUT (see korvtool --help)");
  const std::string& outName = a.positional[1];
  std::string ext = PathFromUtf8(outName).extension().string();
  // std::tolower is undefined for negative values, which a plain char may hold in a UTF-8 name.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".mp4" && ext != ".gif" && ext != ".webm") return Fail(io, "OUT must end in .mp4, .gif or .webm");
  std::int32_t scale = 0;
  if (!ScaleOption(a, io, scale)) return 1;
  VideoExportOptions options;
  // A .webm also gets Mp4 here, but it leaves for ffmpeg before options is used.
  options.kind = ext == ".gif" ? VideoKind::Gif : VideoKind::Mp4;
  options.scaleWidth = scale;
  if (auto v = a.Get("--fps")) {
    const auto fps = ParseInt(*v);
    if (!fps || *fps < 1 || *fps > 50) return Fail(io, "--fps needs a rate from 1 to 50 frames a second");
    if (ext != ".gif") return Fail(io, "--fps is for GIF files");
    options.gifMaxFps = static_cast<int>(*fps);
  }
  RecordingFrames rec;
  if (!OpenForCommand(a.positional[0], io, rec) || !CheckScreen(rec.width(), rec.height(), a.positional[0], io)) return 1;
  // The interval becomes the divisor of ffmpeg's frame rate.
  if (rec.intervalMs() <= 0) return Fail(io, a.positional[0] + ": the recorded interval is not positive");
  if (a.Get("--ffmpeg") || ext == ".webm") return VideoWithFfmpeg(a, io, rec, ext, scale);

  ProgressBar bar(io);
  const bool showProgress = io.progress && !a.Get("--quiet");
  const VideoExportResult r =
      EncodeVideo(rec, PathFromUtf8(outName), options, [&](std::uint64_t done, std::uint64_t total) {
        if (showProgress) bar.Show(done, total);
        return true;
      });
  // Ends the bar's line before an error can be printed on it.
  bar.End();
  if (!r.ok) return Fail(io, r.error);
  io.out << r.frames << " frames written to " << outName << "\n";
  return 0;
}

}  // namespace korv::tool
