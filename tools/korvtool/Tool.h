#pragma once
// korvtool's commands behind one entry point, so that tests run them in
// process. Arguments and all output text are UTF-8.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/Bytes.h"

namespace korv::tool {

struct ToolIo {
  std::ostream& out;
  std::ostream& err;
  bool progress = false;  // err is a terminal: show progress lines
  // Environment lookup ("" when unset); only PATH is read.
  std::function<std::string(const char*)> env;
  // The player image that `repair` writes when no --player is given; empty
  // function or result when the build carries none.
  std::function<Bytes()> builtInPlayer;
  // The folder of the korvtool program, where a korvplay.exe shipped beside
  // it is looked for; empty when unknown.
  std::filesystem::path programDir;
};

// args exclude the program name. Returns the exit status (0 or 1).
int RunTool(const std::vector<std::string>& args, ToolIo& io);

std::filesystem::path PathFromUtf8(const std::string& utf8);

}  // namespace korv::tool
