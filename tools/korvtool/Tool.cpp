#include "tools/korvtool/Tool.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <optional>
#include <system_error>

#include "base/Gbk.h"
#include "format/RecordingFile.h"
#include "format/RunCompanion.h"
#include "tools/korvtool/FileAccess.h"
#include "tools/korvtool/FrameComposer.h"
#include "tools/korvtool/PictureScale.h"
#include "tools/korvtool/PngWriter.h"
#include "tools/korvtool/ProcessPipe.h"
#include "tools/korvtool/RecordingInfo.h"
#include "tools/korvtool/Repair.h"

namespace korv::tool {
namespace {

constexpr const char* kUsage =
    "usage: korvtool COMMAND ...\n"
    "\n"
    "  verify FILE                      check that FILE is a playable recording\n"
    "  info FILE [--json]               describe a recording\n"
    "  frames FILE DIR [--every N] [--scale W]\n"
    "                                   write the composed frames as numbered PNG files\n"
    "  video FILE OUT.mp4|OUT.gif|OUT.webm [--scale W]\n"
    "                                   encode the recording with ffmpeg (found on PATH)\n"
    "  repair RAW OUT.exe [--interval MS] [--size WxH] [--title TEXT] [--player FILE]\n"
    "                                   make a playable recording of an interrupted one: RAW\n"
    "                                   is its raw frame stream or a recording cut short;\n"
    "                                   the run's RAW.korvrun beside RAW, or the cut\n"
    "                                   recording, gives what the options leave out;\n"
    "                                   FILE is the player program or any recording\n"
    "                                   (needed on Linux for a raw frame stream)\n"
    "  --version                        print korvtool's version\n"
    "\n"
    "Exit status: 0 on success, 1 on any error.\n";

constexpr const char* kInvalidMessage = "不是有效的播放文件";  // what the recorder shows

// Returns 1, the exit status; `return !Fail(...)` gives false.
int Fail(ToolIo& io, const std::string& message) {
  io.err << "korvtool: " << message << "\n";
  return 1;
}

void Warn(ToolIo& io, const std::string& message) { io.err << "korvtool: warning: " << message << "\n"; }

// Positional arguments and --name value options of one command.
struct Args {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;
  std::string error;

  std::optional<std::string> Get(const std::string& name) const {
    for (const auto& [k, v] : options) {
      if (k == name) return v;
    }
    return std::nullopt;
  }
};

Args ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
               const std::vector<std::string>& flags) {
  Args parsed;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string name = a, value;
      const std::size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
      }
      const bool isValued = std::find(valued.begin(), valued.end(), name) != valued.end();
      const bool isFlag = std::find(flags.begin(), flags.end(), name) != flags.end();
      if (!isValued && !isFlag) {
        parsed.error = "unknown option " + name;
        return parsed;
      }
      if (isValued && eq == std::string::npos) {
        if (i + 1 >= args.size()) {
          parsed.error = "option " + name + " needs a value";
          return parsed;
        }
        value = args[++i];
      }
      if (isFlag && eq != std::string::npos) {
        parsed.error = "option " + name + " takes no value";
        return parsed;
      }
      parsed.options.emplace_back(name, value);
    } else {
      parsed.positional.push_back(a);
    }
  }
  return parsed;
}

std::optional<std::int64_t> ParseInt(const std::string& s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::string Describe(const RecordingCheck& check) {
  const bool container = check.containerPieces != 2;
  const std::size_t count = container ? check.containerPieces : check.payloadPieces;
  return std::string("错误代码:") + std::to_string(count) + " " + kInvalidMessage + " (" +
         (container ? "container: " : "payload: ") + std::to_string(count) +
         (count == 1 ? " piece" : " pieces") + ", expected " + (container ? "2" : "6") + ")";
}

// Loads FILE for info, frames and video; on failure reports and returns false.
bool LoadForCommand(const std::string& file, ToolIo& io, LoadedRecording& out) {
  Bytes bytes;
  std::string reason;
  if (!ReadFileReporting(PathFromUtf8(file), bytes, reason)) {
    Fail(io, "cannot read " + file + ": " + reason);
    return false;
  }
  LoadResult result = LoadRecording(bytes.data(), bytes.size());
  if (result.error != LoadError::None) {
    RecordingCheck check;
    check.containerPieces = result.error == LoadError::ContainerPieces ? result.pieces : 2;
    check.payloadPieces = result.error == LoadError::PayloadPieces ? result.pieces : 0;
    Fail(io, file + ": " + Describe(check));
    return false;
  }
  out = std::move(result.recording);
  return true;
}

bool CheckScreen(const LoadedRecording& rec, const std::string& file, ToolIo& io) {
  if (PictureSizeAllowed(rec.width, rec.height)) return true;
  Fail(io, file + ": screen size " + std::to_string(rec.width) + "x" + std::to_string(rec.height) +
               " is out of range");
  return false;
}

// --scale W: the output width, or 0 for the recorded size.
bool ScaleOption(const Args& a, ToolIo& io, std::int32_t& width) {
  width = 0;
  if (auto v = a.Get("--scale")) {
    const auto w = ParseInt(*v);
    if (!w || *w < 1 || *w > kMaxPictureSide) {
      Fail(io, "--scale needs a width from 1 to " + std::to_string(kMaxPictureSide));
      return false;
    }
    width = static_cast<std::int32_t>(*w);
  }
  return true;
}

// Runs `work` on copies of the pictures on a few threads, with a bounded
// queue so that memory stays a few pictures. The first error stops it.
class FrameWriterPool {
 public:
  using Work = std::function<std::string(std::size_t, const Picture&)>;
  explicit FrameWriterPool(Work work) : work_(std::move(work)) {
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~FrameWriterPool() { Finish(); }

  // False once a worker has failed.
  bool Add(std::size_t index, const Picture& picture) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < 2 * threads_.size() || !error_.empty(); });
    if (!error_.empty()) return false;
    queue_.emplace_back(index, picture);
    ready_.notify_one();
    return true;
  }

  // Waits for the queued work; the first error, or empty.
  std::string Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
    threads_.clear();
    return error_;
  }

 private:
  void Loop() {
    for (;;) {
      std::pair<std::size_t, Picture> item;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty() || !error_.empty()) return;
        item = std::move(queue_.front());
        queue_.pop_front();
      }
      room_.notify_one();
      std::string error;
      try {
        error = work_(item.first, item.second);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (!error.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_.empty()) error_ = error;
        queue_.clear();
        room_.notify_all();
        return;
      }
    }
  }

  Work work_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::pair<std::size_t, Picture>> queue_;
  bool closed_ = false;
  std::string error_;
};

// The run companion beside RAW, when there is a whole one; `warning` says
// why one that is there cannot be used.
std::optional<RunCompanion> CompanionOf(const std::string& raw, std::string& warning) {
  const std::filesystem::path path = CompanionPathFor(PathFromUtf8(raw));
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  Bytes bytes;
  std::string reason;
  RunCompanion companion;
  if (!ReadFileReporting(path, bytes, reason)) {
    warning = "cannot read " + raw + ".korvrun: " + reason + "; repairing without it";
  } else if (!DecodeRunCompanion(bytes.data(), bytes.size(), companion)) {
    warning = raw + ".korvrun is not a whole companion file; repairing without it";
  } else {
    return companion;
  }
  return std::nullopt;
}

// For a file that `repair` can make playable, a line that says so.
std::string RepairHint(const Bytes& bytes, const std::string& file) {
  const Salvage s = SalvageRecording(bytes);
  std::string warning;
  const bool companion = s.kind == Salvage::Kind::RawStream && CompanionOf(file, warning).has_value();
  const std::string frames = std::to_string(s.frames) + (s.frames == 1 ? " whole frame" : " whole frames");
  if (s.kind == Salvage::Kind::RawStream && (s.frames > 0 || companion)) {
    return "the raw frame stream of an interrupted recording (" + frames + "): 'korvtool repair " + file +
           " OUT.exe" + (companion ? "" : " --interval MS --size WxH") + "' can make it playable\n";
  }
  if (s.kind == Salvage::Kind::CutRecording && (s.frames > 0 || s.keyFrame)) {
    return "a recording cut short (" + frames + " left): 'korvtool repair " + file +
           " OUT.exe' can make it playable\n";
  }
  return {};
}

int Verify(const Args& a, ToolIo& io) {
  if (a.positional.size() != 1) return Fail(io, "verify needs one FILE (see korvtool --help)");
  Bytes bytes;
  const bool read = ReadWholeFile(PathFromUtf8(a.positional[0]), bytes);
  const RecordingCheck check = CheckRecordingBytes(bytes.data(), bytes.size());
  if (check.Valid()) {
    io.out << "ok\n";
    return 0;
  }
  io.out << Describe(check) << (read ? "" : " (cannot read the file)") << "\n";
  if (read) io.out << RepairHint(bytes, a.positional[0]);
  return 1;
}

int Info(const Args& a, ToolIo& io) {
  if (a.positional.size() != 1) return Fail(io, "info needs one FILE (see korvtool --help)");
  LoadedRecording rec;
  if (!LoadForCommand(a.positional[0], io, rec)) return 1;
  const RecordingInfo info = Inspect(rec);
  io.out << (a.Get("--json") ? InfoJson(info) : InfoText(info));
  return 0;
}

int Frames(const Args& a, ToolIo& io) {
  if (a.positional.size() != 2) return Fail(io, "frames needs FILE and DIR (see korvtool --help)");
  std::size_t every = 1;
  if (auto v = a.Get("--every")) {
    const auto n = ParseInt(*v);
    if (!n || *n < 1) return Fail(io, "--every needs a positive whole number");
    every = static_cast<std::size_t>(*n);
  }
  std::int32_t scale = 0;
  if (!ScaleOption(a, io, scale)) return 1;
  LoadedRecording rec;
  if (!LoadForCommand(a.positional[0], io, rec) || !CheckScreen(rec, a.positional[0], io)) return 1;

  const std::filesystem::path dir = PathFromUtf8(a.positional[1]);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) return Fail(io, "cannot create directory " + a.positional[1]);

  auto decoder = MakePictureDecoder();
  const std::size_t total = rec.frames.size() + 1;
  const int digits = std::max<int>(6, static_cast<int>(std::to_string(total - 1).size()));
  // Composing is sequential; encoding and writing the PNG files is what costs,
  // so that runs on worker threads while the next frames are composed.
  FrameWriterPool pool([&](std::size_t i, const Picture& picture) {
    const Bytes png = scale ? EncodePng(ScalePicture(picture, scale, ScaledHeight(picture, scale)))
                            : EncodePng(picture);
    char name[48];
    std::snprintf(name, sizeof name, "frame-%0*zu.png", digits, i);
    const bool written = WriteWholeFile(dir / name, png, WriteSync::Cache);
    return png.empty() || !written ? std::string("cannot write ") + name : std::string();
  });
  std::size_t queued = 0;
  ComposeRecording(
      rec, *decoder, [&](std::size_t i) { return i % every == 0; },
      [&](std::size_t i, const Picture& picture) {
        if (!pool.Add(i, picture)) return false;
        ++queued;
        if (io.progress) io.err << "\rframes: " << i + 1 << "/" << total << std::flush;
        return true;
      });
  const std::string failure = pool.Finish();
  const std::size_t written = failure.empty() ? queued : 0;
  if (io.progress) io.err << "\n";
  if (!failure.empty()) return Fail(io, failure);
  io.out << written << (written == 1 ? " frame" : " frames") << " written to " << a.positional[1] << "\n";
  return 0;
}

std::vector<std::string> FfmpegArgs(const std::string& ext, std::int32_t w, std::int32_t h,
                                    std::int32_t intervalMs, const std::string& out) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "rawvideo", "-pix_fmt", "bgr24",
                                   "-s", std::to_string(w) + "x" + std::to_string(h),
                                   "-framerate", "1000/" + std::to_string(intervalMs),
                                   "-i", "-"};
  if (ext == ".gif") {
    args.insert(args.end(), {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"});
  } else {
    // 4:2:0 video needs even sides.
    args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p"});
    if (ext == ".mp4") args.insert(args.end(), {"-c:v", "libx264", "-movflags", "+faststart"});
    if (ext == ".webm") args.insert(args.end(), {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "32"});
  }
  args.push_back(out);
  return args;
}

int Video(const Args& a, ToolIo& io) {
  if (a.positional.size() != 2) return Fail(io, "video needs FILE and OUT (see korvtool --help)");
  const std::string& outName = a.positional[1];
  std::string ext = PathFromUtf8(outName).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".mp4" && ext != ".gif" && ext != ".webm") return Fail(io, "OUT must end in .mp4, .gif or .webm");
  std::int32_t scale = 0;
  if (!ScaleOption(a, io, scale)) return 1;
  LoadedRecording rec;
  if (!LoadForCommand(a.positional[0], io, rec) || !CheckScreen(rec, a.positional[0], io)) return 1;
  if (rec.intervalMs <= 0) return Fail(io, a.positional[0] + ": the recorded interval is not positive");

  const std::string ffmpeg = FindOnPath("ffmpeg", io.env ? io.env("PATH") : std::string());
  if (ffmpeg.empty()) return Fail(io, "ffmpeg was not found on PATH; install ffmpeg to make videos");
  const std::int32_t w = scale ? scale : rec.width;
  const std::int32_t h = scale ? static_cast<std::int32_t>(std::max<std::int64_t>(
                                     1, (static_cast<std::int64_t>(rec.height) * scale + rec.width / 2) / rec.width))
                               : rec.height;
  ProcessPipe pipe;
  if (!pipe.Start(ffmpeg, FfmpegArgs(ext, w, h, rec.intervalMs, outName))) return Fail(io, "cannot start " + ffmpeg);
  auto decoder = MakePictureDecoder();
  const std::size_t total = rec.frames.size() + 1;
  bool broken = false;
  ComposeRecording(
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
  if (status != 0) return Fail(io, "ffmpeg failed (exit status " + std::to_string(status) + ")");
  if (broken) return Fail(io, "ffmpeg stopped reading the frames");
  io.out << total << " frames written to " << outName << "\n";
  return 0;
}

bool ParseSize(const std::string& s, std::int32_t& w, std::int32_t& h) {
  const std::size_t x = s.find_first_of("xX");
  if (x == std::string::npos) return false;
  const auto pw = ParseInt(s.substr(0, x));
  const auto ph = ParseInt(s.substr(x + 1));
  if (!pw || !ph || !PictureSizeAllowed(*pw, *ph)) return false;
  w = static_cast<std::int32_t>(*pw);
  h = static_cast<std::int32_t>(*ph);
  return true;
}

using ScreenSize = std::pair<std::int32_t, std::int32_t>;

std::string Show(std::int32_t ms) { return std::to_string(ms) + " ms"; }
std::string Show(const ScreenSize& s) { return std::to_string(s.first) + "x" + std::to_string(s.second); }
std::string Show(const Text& title) { return "\"" + GbkToUtf8(title) + "\""; }

// Why `repair` cannot use the file, or empty when it can.
std::string Refusal(const Salvage& s, bool haveKeyFrame) {
  switch (s.kind) {
    case Salvage::Kind::Valid: return "already a valid recording: nothing to repair";
    case Salvage::Kind::Program: return "a program with no recording in it: nothing to repair";
    case Salvage::Kind::NotARecording: return "not a recording or the frame stream of one";
    case Salvage::Kind::Damaged: return "a recording whose data is damaged from its start: nothing to salvage";
    case Salvage::Kind::Empty:
      return haveKeyFrame ? "" : "the file is empty: no frames to repair";
    case Salvage::Kind::RawStream:
      return haveKeyFrame || s.frames > 0 ? "" : "no whole frame in it: not a recording or the frame stream of one";
    case Salvage::Kind::CutRecording:
      return haveKeyFrame || s.frames > 0 ? "" : "cut before its first whole frame: nothing to salvage";
  }
  return {};
}

// The trailer values from the command line, or from the recording itself:
// its run companion, or the fields a cut recording kept.
struct TrailerValues {
  std::optional<std::int32_t> intervalMs;
  std::optional<ScreenSize> size;
  std::optional<Text> title;
};

bool GivenValues(const Args& a, ToolIo& io, TrailerValues& given) {
  if (const auto v = a.Get("--interval")) {
    const auto ms = ParseInt(*v);
    if (!ms || *ms < 1 || *ms > 3600000) return !Fail(io, "--interval needs milliseconds from 1 to 3600000");
    given.intervalMs = static_cast<std::int32_t>(*ms);
  }
  if (const auto v = a.Get("--size")) {
    std::int32_t w = 0, h = 0;
    if (!ParseSize(*v, w, h)) return !Fail(io, "--size needs WxH, for example 1920x1080");
    given.size = ScreenSize{w, h};
  }
  if (const auto v = a.Get("--title")) given.title = Utf8ToGbk(*v);
  return true;
}

TrailerValues RecordedValues(const Salvage& s, const std::optional<RunCompanion>& companion,
                             const std::optional<Bytes>& keyFrame, PictureDecoder& decoder) {
  TrailerValues r;
  r.intervalMs = companion ? std::optional(companion->intervalMs) : s.intervalMs;
  r.title = companion ? std::optional(companion->playerTitle) : s.title;
  const std::optional<Text> sizeText = companion ? std::optional(companion->screenSizeText) : s.screenSizeText;
  std::int32_t w = 0, h = 0;
  if ((sizeText && ParseScreenSizeText(*sizeText, w, h)) || (keyFrame && KeyFrameSize(*keyFrame, decoder, w, h)))
    r.size = ScreenSize{w, h};
  return r;
}

// The option's value, else the recorded one; a warning when both are there and differ.
template <class T>
std::optional<T> Choose(ToolIo& io, const char* option, const std::optional<T>& given,
                        const std::optional<T>& recorded, const std::string& where) {
  if (given && recorded && *given != *recorded) {
    Warn(io, std::string(option) + " " + Show(*given) + " differs from " + Show(*recorded) + " in " + where +
                 "; using " + option);
  }
  return given ? given : recorded;
}

// --player FILE, else a cut recording's own player, else the built-in one.
bool ChoosePlayer(const Args& a, const Salvage& s, ToolIo& io, Bytes& image) {
  if (const auto player = a.Get("--player")) {
    Bytes file;
    std::string reason;
    if (!ReadFileReporting(PathFromUtf8(*player), file, reason)) return !Fail(io, "cannot read " + *player + ": " + reason);
    const std::string error = PlayerImageFrom(file, image);
    return error.empty() || !Fail(io, *player + ": " + error);
  }
  if (s.kind == Salvage::Kind::CutRecording && PlayerImageFrom(s.playerImage, image).empty()) return true;
  image = io.builtInPlayer ? io.builtInPlayer() : Bytes();
  return !image.empty() || !Fail(io, "repair needs --player FILE (the player program or any recording)");
}

int Repair(const Args& a, ToolIo& io) {
  if (a.positional.size() != 2) return Fail(io, "repair needs RAW and OUT.exe (see korvtool --help)");
  const std::string& rawName = a.positional[0];
  const std::string& outName = a.positional[1];
  TrailerValues given;
  if (!GivenValues(a, io, given)) return 1;

  Bytes raw;
  std::string reason;
  if (!ReadFileReporting(PathFromUtf8(rawName), raw, reason)) return Fail(io, "cannot read " + rawName + ": " + reason);
  const Salvage salvage = SalvageRecording(raw);
  const bool cut = salvage.kind == Salvage::Kind::CutRecording;
  // A cut recording is a finished run's: a companion beside it is not its own.
  std::string companionWarning;
  const std::optional<RunCompanion> companion =
      cut || salvage.kind == Salvage::Kind::Valid ? std::nullopt : CompanionOf(rawName, companionWarning);
  const std::optional<Bytes> keyFrame = companion ? std::optional(companion->keyFrame) : salvage.keyFrame;
  if (const std::string why = Refusal(salvage, keyFrame.has_value()); !why.empty()) return Fail(io, rawName + ": " + why);
  if (!companionWarning.empty()) Warn(io, companionWarning);

  auto decoder = MakePictureDecoder();
  const TrailerValues recorded = RecordedValues(salvage, companion, keyFrame, *decoder);
  const std::string where = companion ? rawName + ".korvrun" : rawName;
  auto needs = [&](const std::string& option, const std::string& what) {
    return Fail(io, "repair needs " + option + ": " +
                        (companion ? rawName + ".korvrun holds no usable " + what
                         : cut     ? rawName + " lost its " + what + " where it was cut"
                                   : "there is no companion file " + rawName + ".korvrun to take the " + what + " from"));
  };
  RepairOptions options;
  const auto ms = Choose(io, "--interval", given.intervalMs, recorded.intervalMs, where);
  if (!ms) return needs("--interval MS", "interval");
  const auto size = Choose(io, "--size", given.size, recorded.size, where);
  if (!size) return needs("--size WxH", "screen size");
  options.intervalMs = *ms;
  std::tie(options.width, options.height) = *size;
  options.title = Choose(io, "--title", given.title, recorded.title, where).value_or(Utf8ToGbk("正在播放"));
  options.keyFrame = keyFrame;
  if (cut) options.elapsedMs = salvage.elapsedMs;
  if (salvage.strayFrames) {
    Warn(io, std::to_string(salvage.strayFrames) + " of the whole frames are not laid out as frame records; kept as they are");
  }
  if (!ChoosePlayer(a, salvage, io, options.playerImage)) return 1;

  const std::filesystem::path rawPath = PathFromUtf8(rawName), outPath = PathFromUtf8(outName);
  std::error_code ec, ec2;
  const bool inPlace =
      std::filesystem::weakly_canonical(rawPath, ec) == std::filesystem::weakly_canonical(outPath, ec2) && !ec && !ec2;
  RepairReport report;
  const std::string error = RepairRecording(salvage, options, *decoder, outPath, report);
  if (!error.empty()) return Fail(io, error);
  // The raw stream is gone: a companion left beside the finished file would
  // have the recorder finish it a second time.
  if (companion && inPlace) std::filesystem::remove(CompanionPathFor(rawPath), ec);
  io.out << report.framesFound << (report.framesFound == 1 ? " complete frame" : " complete frames");
  if (report.bytesDropped) io.out << ", " << report.bytesDropped << " bytes of a cut frame dropped";
  io.out << "; wrote " << outName << " with " << report.deltaFrames << " delta frames\n";
  return 0;
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool ComposeRecording(const LoadedRecording& rec, PictureDecoder& decoder,
                      const std::function<bool(std::size_t)>& wanted,
                      const std::function<bool(std::size_t, const Picture&)>& emit) {
  FrameComposer composer(rec.width, rec.height, decoder);
  composer.Apply(rec.keyFrame);
  if (wanted(0) && !emit(0, composer.picture())) return false;
  for (std::size_t i = 0; i < rec.frames.size(); ++i) {
    composer.Apply(rec.frames[i]);
    if (wanted(i + 1) && !emit(i + 1, composer.picture())) return false;
  }
  return true;
}

int RunTool(const std::vector<std::string>& args, ToolIo& io) {
  if (args.empty()) {
    io.err << kUsage;
    return 1;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    io.out << kUsage;
    return 0;
  }
  if (command == "--version") {
    io.out << "korvtool " << KORV_VERSION << "\n";
    return 0;
  }
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      io.out << kUsage;
      return 0;
    }
  }
  Args parsed;
  if (command == "verify") {
    parsed = ParseArgs(args, {}, {});
  } else if (command == "info") {
    parsed = ParseArgs(args, {}, {"--json"});
  } else if (command == "frames") {
    parsed = ParseArgs(args, {"--every", "--scale"}, {});
  } else if (command == "video") {
    parsed = ParseArgs(args, {"--scale"}, {});
  } else if (command == "repair") {
    parsed = ParseArgs(args, {"--interval", "--size", "--title", "--player"}, {});
  } else {
    return Fail(io, "unknown command " + command + " (see korvtool --help)");
  }
  if (!parsed.error.empty()) return Fail(io, parsed.error);
  try {
    if (command == "verify") return Verify(parsed, io);
    if (command == "info") return Info(parsed, io);
    if (command == "frames") return Frames(parsed, io);
    if (command == "video") return Video(parsed, io);
    return Repair(parsed, io);
  } catch (const std::bad_alloc&) {
    return Fail(io, "out of memory");
  } catch (const std::exception& e) {
    return Fail(io, e.what());
  }
}

}  // namespace korv::tool
