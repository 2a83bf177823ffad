/*
 * Hands the arguments, standard streams and an environment lookup to RunTool and exits with its
 * result.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "tools/korvtool/Tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  korv::tool::ToolIo io{std::cout, std::cerr, isatty(2) != 0, [](const char* name) {
                          const char* v = std::getenv(name);
                          return std::string(v ? v : "");
                        }, {}, {}};
  std::error_code ec;
  // With ec, a failed link read leaves programDir empty instead of throwing.
  io.programDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  return korv::tool::RunTool(args, io);
}
