// verify: whether a file plays, in the recorder's words, then in plain ones
// what it holds instead and what repair could make of it.
#include "tools/korvtool/Commands.h"

#include "base/FileIo.h"
#include "format/RecordingFile.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/Diagnosis.h"

namespace korv::tool {

int Verify(const CommandArgs& a, ToolIo& io) {
  if (a.positional.size() != 1) return Fail(io, "verify needs one FILE (see korvtool --help)");
  const std::string& file = a.positional[0];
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
