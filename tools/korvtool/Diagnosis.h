#pragma once
// What a file that does not play holds, told in plain words, and for what an
// interrupted recording left behind, the repair command that makes it
// playable, with every value it needs.
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "format/RecordingFile.h"
#include "tools/korvtool/Tool.h"

namespace korv::tool {

// A file as verify and the loading commands read it.
struct FileRead {
  bool read = false;
  bool folder = false;
  std::string reason;  // the system's, when it could not be read
  Bytes bytes;
};
FileRead ReadForCheck(const std::string& file);

struct Diagnosis {
  // "cannot read FILE: REASON", "FILE: not a recording (WHAT)", or for the
  // remains of a recording, what they are; empty for a recording whose only
  // fault is its structure, which the recorder's message already tells.
  std::string line;
  // The repair command, as arguments after "korvtool"; empty when repair can
  // make nothing of the file.
  std::vector<std::string> repair;
  // Which of the command's values the file did not hold and were guessed, or
  // what the command still needs; empty when it holds them all.
  std::string note;
};

// `check` is the validity rule's result for the bytes read.
Diagnosis Diagnose(const std::string& file, const FileRead& f, const RecordingCheck& check, const ToolIo& io);

// The diagnosis as lines: its line, then the command indented and its note.
std::string DiagnosisText(const Diagnosis& d);

// An argument as a shell takes it back: quoted when it holds spaces or
// characters the shell would read (POSIX sh natively, cmd on Windows).
std::string QuoteArgument(const std::string& arg);

}  // namespace korv::tool
