// verify: whether a file plays, in the recorder's words, and what repair
// could make of one that does not.
#include "tools/korvtool/Commands.h"

#include "base/FileIo.h"
#include "format/RecordingFile.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/Repair.h"

namespace korv::tool {
namespace {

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

}  // namespace

int Verify(const CommandArgs& a, ToolIo& io) {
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

}  // namespace korv::tool
