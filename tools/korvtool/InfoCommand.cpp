/*
 * Prints what a recording holds, as text or as JSON with --json; Inspect walks all the frames
 * first, so an unreadable delta frame gives an error and no partial report.
 */
#include "tools/korvtool/Commands.h"

#include "export/RecordingFrames.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/RecordingInfo.h"

namespace korv::tool {

int Info(const CommandArgs& a, ToolIo& io) {
  if (a.positional.size() != 1) return Fail(io, "info needs one FILE (see korvtool --help)");
  RecordingFrames rec;
  if (!OpenForCommand(a.positional[0], io, rec)) return 1;
  const RecordingInfo info = Inspect(rec);
  if (!info.framesRead) return Fail(io, a.positional[0] + ": a delta frame is too long to read");
  io.out << (a.Get("--json") ? InfoJson(info) : InfoText(info));
  return 0;
}

}  // namespace korv::tool
