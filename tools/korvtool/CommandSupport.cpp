/*
 * Loads recordings for the commands and turns failures into lines on the error stream. Where a
 * loading or checking function returns false it has already reported why, so the caller adds no
 * message of its own. A file is tried as a stream first and loaded whole when that is refused; a
 * load that finds no valid recording is explained through Diagnose, which may add a repair
 * command. CompanionOf differs: it prints nothing and hands its warning back.
 */
#include "tools/korvtool/CommandSupport.h"

#include <filesystem>
#include <system_error>

#include "export/Picture.h"
#include "tools/korvtool/Diagnosis.h"
#include "tools/korvtool/FileAccess.h"

namespace korv::tool {
namespace {

constexpr const char* kInvalidMessage = "不是有效的播放文件";  // what the recorder shows

}  // namespace

int Fail(ToolIo& io, const std::string& message) {
  io.err << "korvtool: " << message << "\n";
  return 1;
}

void Warn(ToolIo& io, const std::string& message) { io.err << "korvtool: warning: " << message << "\n"; }

std::string Describe(const RecordingCheck& check) {
  // A wrong container count is reported ahead of the payload count. One container piece gives
  // "container: 1 piece, expected 2"; two container and four payload pieces give "payload: 4
  // pieces, expected 6".
  const bool container = check.containerPieces != 2;
  const std::size_t count = container ? check.containerPieces : check.payloadPieces;
  return std::string("错误代码:") + std::to_string(count) + " " + kInvalidMessage + " (" +
         (container ? "container: " : "payload: ") + std::to_string(count) +
         (count == 1 ? " piece" : " pieces") + ", expected " + (container ? "2" : "6") + ")";
}

bool LoadForCommand(const std::string& file, ToolIo& io, LoadedRecording& out) {
  const FileRead f = ReadForCheck(file);
  // A folder goes on with empty bytes, so that its line from Diagnose is printed below together
  // with the piece count.
  if (!f.read && !f.folder) return !Fail(io, Diagnose(file, f, {}, io).line);
  LoadResult result = LoadRecording(f.bytes.data(), f.bytes.size());
  if (result.outOfMemory) return !Fail(io, file + ": out of memory");
  if (result.error != LoadError::None) {
    RecordingCheck check;
    // The load gives one count, for the stage that failed. Setting the container to 2 on a payload
    // error makes Describe pick the payload.
    check.containerPieces = result.error == LoadError::ContainerPieces ? result.pieces : 2;
    check.payloadPieces = result.error == LoadError::PayloadPieces ? result.pieces : 0;
    // One line, or the recorder's message followed by the repair command.
    const Diagnosis d = Diagnose(file, f, check, io);
    // No repair command to offer, so all fits on one line. An empty diagnosis falls through and
    // leaves just the recorder's message.
    if (!d.line.empty() && d.repair.empty()) return !Fail(io, d.line + "; " + Describe(check));
    Fail(io, file + ": " + Describe(check));
    io.err << DiagnosisText(d);
    return false;
  }
  // Reached on success alone; a failed load leaves `out` untouched.
  out = std::move(result.recording);
  return true;
}

bool OpenForCommand(const std::string& file, ToolIo& io, RecordingFrames& out) {
  switch (out.Open(PathFromUtf8(file))) {
    case RecordingFrames::Opened::Streamed: return true;
    // Not retried as a whole-file load, unlike a refusal.
    case RecordingFrames::Opened::OutOfMemory: return !Fail(io, file + ": out of memory");
    case RecordingFrames::Opened::Refused: break;
  }
  // The whole-file load tells why, in the words it always has, or takes a
  // recording beyond the stream's limits.
  auto loaded = std::make_unique<LoadedRecording>();
  if (!LoadForCommand(file, io, *loaded)) return false;
  out.Adopt(std::move(loaded));
  return true;
}

bool CheckScreen(const LoadedRecording& rec, const std::string& file, ToolIo& io) {
  return CheckScreen(rec.width, rec.height, file, io);
}

bool CheckScreen(std::int32_t width, std::int32_t height, const std::string& file, ToolIo& io) {
  if (ScreenSizeAllowed(width, height)) return true;
  Fail(io, file + ": screen size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range");
  return false;
}

bool ScaleOption(const CommandArgs& a, ToolIo& io, std::int32_t& width) {
  width = 0;
  if (auto v = a.Get("--scale")) {
    // Parsed as 64 bits and range-checked before the cast, so a huge number is refused instead of
    // wrapping round.
    const auto w = ParseInt(*v);
    if (!w || *w < 1 || *w > kMaxPictureSide) {
      Fail(io, "--scale needs a width from 1 to " + std::to_string(kMaxPictureSide));
      return false;
    }
    width = static_cast<std::int32_t>(*w);
  }
  return true;
}

std::optional<RunCompanion> CompanionOf(const std::string& raw, std::string& warning) {
  const std::filesystem::path path = CompanionPathFor(PathFromUtf8(raw));
  std::error_code ec;
  // Having no companion is normal: `warning` stays as it was, which tells this case from an
  // unusable one.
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

}  // namespace korv::tool
