#pragma once
// Starts a program with its standard input on a pipe that we write to; its
// output and errors go to ours. No shell is involved, so arguments (file
// names) are passed as they are.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korv::tool {

class ProcessPipe {
 public:
  ProcessPipe();
  ~ProcessPipe();  // closes the pipe and waits for the program
  ProcessPipe(const ProcessPipe&) = delete;
  ProcessPipe& operator=(const ProcessPipe&) = delete;

  // `program` is a full path; args exclude the program name. UTF-8.
  bool Start(const std::string& program, const std::vector<std::string>& args);
  // False when the program has stopped reading (it exited or failed).
  bool Write(const std::uint8_t* data, std::size_t size);
  // Closes the pipe and returns the exit status, or -1 when it cannot be had.
  int Finish();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Full path of `name` found in the PATH-like list `pathList` (';' separated
// on Windows, where ".exe" is tried too; ':' elsewhere), or empty.
std::string FindOnPath(const std::string& name, const std::string& pathList);

}  // namespace korv::tool
