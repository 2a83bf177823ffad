// verify: whether a file plays, in the recorder's words, then in plain ones
// what it holds instead and what repair could make of it.
#include "tools/korvtool/Commands.h"

#include "base/FileIo.h"
#include "format/FileByteSource.h"
#include "format/RecordingFile.h"
#include "format/RecordingStream.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/Diagnosis.h"

namespace korv::tool {

int Verify(const CommandArgs& a, ToolIo& io) {
  if (a.positional.size() != 1) return Fail(io, "verify needs one FILE (see korvtool --help)");
  const std::string& file = a.positional[0];
  {
    // Checked in place first: a valid recording of any length in bounded
    // memory. What the stream refuses is read whole and told as before.
    FileByteSource source;
    RecordingStream stream;
    RecordingIndex index;
    if (source.Open(PathFromUtf8(file)) && stream.Open(source) == LoadError::None) {
      const PayloadPassResult r = stream.Index(index);
      if (r.error == LoadError::None) {
        io.out << "ok\n";
        return 0;
      }
      if (r.outOfMemory) return Fail(io, file + ": out of memory");
    } else if (stream.outOfMemory()) {
      return Fail(io, file + ": out of memory");
    }
  }
  const FileRead f = ReadForCheck(file);
  const RecordingCheck check = CheckRecordingBytes(f.bytes.data(), f.bytes.size());
  if (check.Valid()) {
    io.out << "ok\n";
    return 0;
  }
  io.out << Describe(check) << "\n" << DiagnosisText(Diagnose(file, f, check, io));
  return 1;
}

}  // namespace korv::tool
