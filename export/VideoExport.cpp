#include "export/VideoExport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "base/FileIo.h"
#include "base/SystemError.h"
#include "codec/PictureSize.h"
#include "export/FrameComposer.h"
#include "export/GifEncoder.h"
#include "export/H264Encoder.h"
#include "export/I420Picture.h"
#include "export/Mp4Writer.h"
#include "export/PictureDecoder.h"
#include "export/PictureScale.h"
#include "export/VideoEncode.h"
#include "format/FileByteSource.h"

namespace korv {
namespace {

std::string Utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::filesystem::path Beside(const std::filesystem::path& out, const char* suffix) {
  std::filesystem::path p = out;
  p += suffix;
  return p;
}

// Frame i is shown from i intervals on, as the player shows it; the last
// until the recorded time, or one interval when the recorded time ends
// before it starts.
struct Timeline {
  std::int64_t intervalMs = 0;
  std::uint64_t frames = 0;  // key frame and delta frames
  std::int64_t endMs = 0;
  std::int64_t Start(std::uint64_t i) const { return static_cast<std::int64_t>(i) * intervalMs; }
};

Timeline TimelineOf(const RecordingFrames& rec) {
  Timeline t;
  t.intervalMs = rec.intervalMs();
  t.frames = rec.frameCount() + 1;
  const std::int64_t lastStart = t.Start(t.frames - 1);
  t.endMs = rec.durationMs() > lastStart ? rec.durationMs() : lastStart + t.intervalMs;
  return t;
}

// The temporaries of one export, removed unless the result was put in place.
class Temporaries {
 public:
  explicit Temporaries(std::filesystem::path out) : out_(std::move(out)) {}
  ~Temporaries() {
    for (const auto& p : paths_) RemoveFile(p);
  }
  std::filesystem::path Add(const char* suffix) {
    paths_.push_back(Beside(out_, suffix));
    return paths_.back();
  }

 private:
  std::filesystem::path out_;
  std::vector<std::filesystem::path> paths_;
};

VideoExportResult Failed(std::string message) {
  VideoExportResult r;
  r.error = std::move(message);
  return r;
}

VideoExportResult Cancelled() {
  VideoExportResult r;
  r.cancelled = true;
  return r;
}

// Composes every frame, scaled to the output's size, and hands it over with
// its index; stops when `take` returns false.
bool ComposeScaled(const RecordingFrames& rec, std::int32_t w, std::int32_t h,
                   const std::function<bool(std::uint64_t, const Picture&)>& take) {
  auto decoder = MakePictureDecoder();
  const bool scaled = w != rec.width() || h != rec.height();
  return ComposeRecording(
      rec, *decoder, [](std::size_t) { return true; },
      [&](std::size_t i, const Picture& picture) {
        return scaled ? take(i, ScalePicture(picture, w, h)) : take(i, picture);
      });
}

// "cannot write FILE: the system's reason"; the temporaries' failures are
// told of the output they stand for.
std::string Cannot(const char* what, const std::filesystem::path& path) {
  return std::string("cannot ") + what + " " + Utf8(path) + ": " + LastSystemError();
}

// The MP4 file: its head, then the samples copied behind it. An error
// message, or empty.
std::string WriteHeadAndSamples(const Bytes& head, const std::filesystem::path& samplesPath,
                                const std::filesystem::path& partPath, const std::filesystem::path& out) {
  File part, in;
  if (!part.Open(partPath, File::Mode::Write) || !part.Write(head.data(), head.size())) return Cannot("write", out);
  if (!in.Open(samplesPath, File::Mode::Read)) return Cannot("read", samplesPath);
  Bytes buffer(1 << 20);
  for (;;) {
    std::size_t got = 0;
    if (!in.Read(buffer.data(), buffer.size(), got)) return Cannot("read", samplesPath);
    if (got == 0) break;
    if (!part.Write(buffer.data(), got)) return Cannot("write", out);
  }
  return part.Close() ? std::string() : Cannot("write", out);
}

VideoExportResult EncodeMp4(const RecordingFrames& rec, const std::filesystem::path& out, std::int32_t w,
                            std::int32_t h, const ExportProgress& progress) {
  const Timeline t = TimelineOf(rec);
  Temporaries temps(out);
  const std::filesystem::path samplesPath = temps.Add(".samples.part");
  File samples;
  if (!samples.Open(samplesPath, File::Mode::Write)) return Failed(Cannot("write", out));
  H264Encoder encoder;
  std::string error;
  const std::int32_t ew = (w + 1) & ~1, eh = (h + 1) & ~1;
  // A key frame every ten seconds or so, where a player can seek to: on a
  // quiet screen the key frames are most of the video.
  const auto keyInterval = static_cast<std::uint32_t>(std::max<std::int64_t>(1, 10000 / t.intervalMs));
  if (!encoder.Open(ew, eh, 1000.0 / static_cast<double>(t.intervalMs), keyInterval, error)) return Failed(error);
  Mp4Writer mp4;
  I420Picture yuv;
  Bytes sample;
  bool cancelled = false, failed = false;
  const bool read = ComposeScaled(rec, w, h, [&](std::uint64_t i, const Picture& picture) {
    ToI420(picture, yuv);
    bool key = false;
    if (!encoder.Encode(yuv, t.Start(i), sample, key)) {
      error = "the H.264 encoder failed at frame " + std::to_string(i);
      return !(failed = true);
    }
    const std::int64_t end = i + 1 < t.frames ? t.Start(i + 1) : t.endMs;
    const auto duration = static_cast<std::uint32_t>(end - t.Start(i));
    if (sample.empty()) {
      mp4.ExtendLast(duration);
    } else {
      if (!samples.Write(sample.data(), sample.size())) {
        error = Cannot("write", out);
        return !(failed = true);
      }
      mp4.AddSample(static_cast<std::uint32_t>(sample.size()), duration, key || mp4.samples() == 0);
    }
    if (progress && !progress(i + 1, t.frames)) return !(cancelled = true);
    return true;
  });
  if (cancelled) return Cancelled();
  if (failed) return Failed(error);
  if (!read) return Failed("the recording has a delta frame too long to read");
  if (!samples.Close()) return Failed(Cannot("write", out));

  Mp4Video video;
  video.width = ew;
  video.height = eh;
  video.sps = encoder.sps();
  video.pps = encoder.pps();
  const Bytes head = mp4.Head(video);
  const std::filesystem::path partPath = temps.Add(".part");
  if (error = WriteHeadAndSamples(head, samplesPath, partPath, out); !error.empty()) return Failed(error);
  if (!MoveFileOver(partPath, out)) return Failed(Cannot("write", out));
  VideoExportResult r;
  r.ok = true;
  r.frames = mp4.samples();
  r.durationMs = static_cast<std::int64_t>(mp4.duration());
  return r;
}

VideoExportResult EncodeGif(const RecordingFrames& rec, const std::filesystem::path& out, std::int32_t w,
                            std::int32_t h, int maxFps, const ExportProgress& progress) {
  const Timeline t = TimelineOf(rec);
  Temporaries temps(out);
  const std::filesystem::path partPath = temps.Add(".part");
  File part;
  GifEncoder gif;
  if (!part.Open(partPath, File::Mode::Write) || !gif.Open(part, w, h)) {
    return Failed(Cannot("write", out));
  }
  // Slots of the capped rate, in whole centiseconds as GIF delays count:
  // a slot shows its last frame from the time of its first, so the frames
  // between are merged into it.
  const int fps = std::clamp(maxFps, 1, 50);
  const std::int64_t slot = std::max<std::int64_t>(t.intervalMs, (1000 / fps + 9) / 10 * 10);
  std::int64_t slotStart = 0;
  bool cancelled = false, failed = false;
  const bool read = ComposeScaled(rec, w, h, [&](std::uint64_t i, const Picture& picture) {
    if (i == 0 || t.Start(i) / slot != t.Start(i - 1) / slot) slotStart = t.Start(i);
    const bool lastOfSlot = i + 1 == t.frames || t.Start(i + 1) / slot != t.Start(i) / slot;
    if (lastOfSlot && !gif.Add(picture, slotStart)) return !(failed = true);
    if (progress && !progress(i + 1, t.frames)) return !(cancelled = true);
    return true;
  });
  if (cancelled) return Cancelled();
  if (failed || !gif.Finish(t.endMs) || !part.Close()) {
    return Failed(Cannot("write", out));
  }
  if (!read) return Failed("the recording has a delta frame too long to read");
  if (!MoveFileOver(partPath, out)) return Failed(Cannot("write", out));
  VideoExportResult r;
  r.ok = true;
  r.frames = gif.frames();
  r.durationMs = t.endMs;
  return r;
}

}  // namespace

void VideoSize(const VideoExportOptions& o, std::int32_t width, std::int32_t height, std::int32_t& w, std::int32_t& h) {
  w = width;
  h = height;
  if (width <= 0 || height <= 0) return;
  const bool mp4 = o.kind == VideoKind::Mp4;
  std::int64_t wantW = o.scaleWidth > 0 ? o.scaleWidth : width;
  // Larger videos are made smaller, in proportion: the encoder's own
  // buffers grow with the picture, past what a 32-bit export may take.
  const double area = static_cast<double>(wantW) * (static_cast<double>(height) * wantW / width);
  if (area > static_cast<double>(kMaxVideoPixels)) {
    wantW = static_cast<std::int64_t>(static_cast<double>(wantW) * std::sqrt(kMaxVideoPixels / area));
  }
  if (wantW == width) return;
  const auto heightAt = [&](std::int64_t at) {
    const std::int64_t v = std::max<std::int64_t>((static_cast<std::int64_t>(height) * at + width / 2) / width, 1);
    return mp4 ? std::max<std::int64_t>(2, (v + 1) & ~std::int64_t{1}) : v;
  };
  if (mp4) wantW = std::max<std::int64_t>(2, wantW & ~std::int64_t{1});
  wantW = std::max<std::int64_t>(wantW, 1);
  // The rounding of the height may just pass the limit.
  while (wantW > 2 && wantW * heightAt(wantW) > kMaxVideoPixels) wantW -= mp4 ? 2 : 1;
  w = static_cast<std::int32_t>(wantW);
  h = static_cast<std::int32_t>(heightAt(wantW));
}

VideoExportResult EncodeVideo(const RecordingFrames& rec, const std::filesystem::path& out,
                              const VideoExportOptions& options, const ExportProgress& progress) {
  if (rec.intervalMs() <= 0) return Failed("the recorded interval is not positive");
  std::int32_t w = 0, h = 0;
  VideoSize(options, rec.width(), rec.height(), w, h);
  if (!PictureSizeAllowed(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h))) {
    return Failed("the video would be " + std::to_string(w) + "x" + std::to_string(h) + ", too large");
  }
  try {
    return options.kind == VideoKind::Mp4 ? EncodeMp4(rec, out, w, h, progress)
                                          : EncodeGif(rec, out, w, h, options.gifMaxFps, progress);
  } catch (const std::bad_alloc&) {
    return Failed("out of memory");
  }
}

VideoExportResult ExportVideo(const std::filesystem::path& in, const std::filesystem::path& out,
                              const VideoExportOptions& options, const ExportProgress& progress) {
  RecordingFrames rec;
  switch (rec.Open(in)) {
    case RecordingFrames::Opened::Streamed: break;
    case RecordingFrames::Opened::OutOfMemory: return Failed(Utf8(in) + ": out of memory");
    case RecordingFrames::Opened::Refused: {
      // A recording beyond the stream's limits that the validity rule takes.
      Bytes bytes;
      if (!ReadWholeFile(in, bytes)) return Failed(Cannot("read", in));
      LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
      if (loaded.error != LoadError::None) return Failed(Utf8(in) + ": not a playable recording");
      rec.Adopt(std::make_unique<LoadedRecording>(std::move(loaded.recording)));
      break;
    }
  }
  if (!ScreenSizeAllowed(rec.width(), rec.height())) return Failed(Utf8(in) + ": the recorded screen size is not usable");
  return EncodeVideo(rec, out, options, progress);
}

}  // namespace korv
