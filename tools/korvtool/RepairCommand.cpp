#include "tools/korvtool/Commands.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>

#include "base/Gbk.h"
#include "format/CompanionCheck.h"
#include "format/PlayerTitle.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/FileAccess.h"
#include "tools/korvtool/Repair.h"

namespace korv::tool {
namespace {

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

std::string Show(std::int32_t ms) { return std::to_string(ms) + " ms"; }
std::string Show(const ScreenSize& s) { return std::to_string(s.first) + "x" + std::to_string(s.second); }
std::string Show(const Text& title) { return "\"" + GbkToUtf8(title) + "\""; }

bool GivenValues(const CommandArgs& a, ToolIo& io, TrailerValues& given) {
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
bool ChoosePlayer(const CommandArgs& a, const Salvage& s, ToolIo& io, Bytes& image) {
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

// The file to repair: what it kept and what its run companion holds.
struct Source {
  std::string rawName;
  Salvage salvage;
  std::optional<RunCompanion> companion;
  std::optional<Bytes> keyFrame;
  bool Cut() const { return salvage.kind == Salvage::Kind::CutRecording; }
};

// The options' trailer values, else the recorded ones; false, reported,
// when the interval or the screen size is had from neither.
bool ChooseTrailer(const TrailerValues& given, const Source& src, PictureDecoder& decoder, ToolIo& io,
                   RepairOptions& options) {
  const std::string& rawName = src.rawName;
  const TrailerValues recorded = RecordedValues(src.salvage, src.companion, src.keyFrame, decoder);
  const std::string where = src.companion ? rawName + ".korvrun" : rawName;
  auto needs = [&](const std::string& option, const std::string& what) {
    return !Fail(io, "repair needs " + option + ": " +
                         (src.companion ? rawName + ".korvrun holds no usable " + what
                          : src.salvage.dataDamaged ? rawName + " lost its " + what + " to damaged data"
                          : src.Cut()   ? rawName + " lost its " + what + " where it was cut"
                                        : "there is no companion file " + rawName + ".korvrun to take the " + what + " from"));
  };
  if (src.companion) {
    const CheckedCompanion checked = CheckRunCompanion(*src.companion);
    if (checked.titleReplaced && !given.title)
      Warn(io, where + ": its title holds a separator or text GBK cannot hold; using \"正在播放\"");
  }
  const auto ms = Choose(io, "--interval", given.intervalMs, recorded.intervalMs, where);
  if (!ms) return needs("--interval MS", "interval");
  const auto size = Choose(io, "--size", given.size, recorded.size, where);
  if (!size) return needs("--size WxH", "screen size");
  options.intervalMs = *ms;
  std::tie(options.width, options.height) = *size;
  options.title = Choose(io, "--title", given.title, recorded.title, where).value_or(DefaultPlayerTitle());
  options.keyFrame = src.keyFrame;
  if (src.Cut()) options.elapsedMs = src.salvage.elapsedMs;
  return true;
}

// Writes OUT and says what went into it.
int WriteRepaired(const Source& src, const RepairOptions& options, PictureDecoder& decoder, const std::string& outName,
                  ToolIo& io) {
  const std::filesystem::path rawPath = PathFromUtf8(src.rawName), outPath = PathFromUtf8(outName);
  std::error_code ec, ec2;
  const bool inPlace =
      std::filesystem::weakly_canonical(rawPath, ec) == std::filesystem::weakly_canonical(outPath, ec2) && !ec && !ec2;
  RepairReport report;
  const std::string error = RepairRecording(src.salvage, options, decoder, outPath, report);
  if (!error.empty()) return Fail(io, error);
  // The raw stream is gone: a companion left beside the finished file would
  // have the recorder finish it a second time.
  if (src.companion && inPlace) std::filesystem::remove(CompanionPathFor(rawPath), ec);
  io.out << report.framesFound << (report.framesFound == 1 ? " complete frame" : " complete frames");
  const Salvage& s = src.salvage;
  if (s.dataDamaged) {
    // zlib's check failed: what follows the first frame that fails its own checks is not trusted.
    io.out << (s.framesLeftOut ? " before" : " and after them") << " damaged data at byte " << s.damageAt
           << " of the recording's data (it fails its check)";
    if (s.framesLeftOut) io.out << ", the frames from there on left out";
  } else if (report.bytesDropped) {
    io.out << ", " << report.bytesDropped << " bytes of a cut frame dropped";
  }
  io.out << "; wrote " << outName << " with " << report.deltaFrames << " delta frames\n";
  return s.framesLeftOut ? kFramesLeftOut : 0;
}

}  // namespace

int Repair(const CommandArgs& a, ToolIo& io) {
  if (a.positional.size() != 2) return Fail(io, "repair needs RAW and OUT.exe (see korvtool --help)");
  TrailerValues given;
  if (!GivenValues(a, io, given)) return 1;

  Source src;
  src.rawName = a.positional[0];
  const std::string& rawName = src.rawName;
  Bytes raw;
  std::string reason;
  if (!ReadFileReporting(PathFromUtf8(rawName), raw, reason)) return Fail(io, "cannot read " + rawName + ": " + reason);
  src.salvage = SalvageRecording(raw);
  // A cut recording that kept its own fields is a finished run's: a companion
  // beside it is not its own. One cut in its frames is a run that wrote its
  // recording as it went and was killed: its companion holds the rest.
  std::string companionWarning;
  if (src.salvage.kind != Salvage::Kind::Valid && (!src.Cut() || !src.salvage.intervalMs))
    src.companion = CompanionOf(rawName, companionWarning);
  src.keyFrame = src.companion ? std::optional(src.companion->keyFrame) : src.salvage.keyFrame;
  if (const std::string why = RepairRefusal(src.salvage, src.keyFrame.has_value()); !why.empty())
    return Fail(io, rawName + ": " + why);
  if (!companionWarning.empty()) Warn(io, companionWarning);

  auto decoder = MakePictureDecoder();
  RepairOptions options;
  if (!ChooseTrailer(given, src, *decoder, io, options)) return 1;
  if (src.salvage.strayFrames) {
    Warn(io, std::to_string(src.salvage.strayFrames) +
                 " of the whole frames are not laid out as frame records; kept as they are");
  }
  if (!ChoosePlayer(a, src.salvage, io, options.playerImage)) return 1;
  return WriteRepaired(src, options, *decoder, a.positional[1], io);
}

}  // namespace korv::tool
