/*
 * Runs a child program whose standard input is a pipe held here, and looks programs up in a
 * colon-separated list. Start comes first, Write feeds the pipe, and Finish closes it and collects
 * the child, after which Start may be called again. The destructor also calls Finish, so it blocks
 * until a running child exits.
 */
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/korvtool/ProcessPipe.h"

namespace korv::tool {

struct ProcessPipe::Impl {
  pid_t pid = -1;
  int fd = -1;
};

ProcessPipe::ProcessPipe() : impl_(std::make_unique<Impl>()) {}
ProcessPipe::~ProcessPipe() { Finish(); }

bool ProcessPipe::Start(const std::string& program, const std::vector<std::string>& args) {
  if (impl_->pid != -1) return false;
  // A program that exits early must give us EPIPE, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves the parent's copied stdio buffers unflushed, and
    // Finish reports 127.
    _exit(127);
  }
  close(fds[0]);
  impl_->pid = pid;
  impl_->fd = fds[1];
  return true;
}

bool ProcessPipe::Write(const std::uint8_t* data, std::size_t size) {
  if (impl_->fd < 0) return false;
  while (size > 0) {
    const ssize_t n = write(impl_->fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the data, so go on from where it stopped.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int ProcessPipe::Finish() {
  // The pipe must be closed before the wait: a child reading to end of input would otherwise never
  // exit.
  if (impl_->fd >= 0) {
    close(impl_->fd);
    impl_->fd = -1;
  }
  if (impl_->pid < 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(impl_->pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  impl_->pid = -1;
  if (r < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by signal follows the shell's convention: signal 9 gives 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string FindOnPath(const std::string& name, const std::string& pathList) {
  std::size_t start = 0;
  while (start <= pathList.size()) {
    std::size_t end = pathList.find(':', start);
    if (end == std::string::npos) end = pathList.size();
    const std::string dir = pathList.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      struct stat st;
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    // Past the last entry this is size + 1, which ends the loop.
    start = end + 1;
  }
  return {};
}

}  // namespace korv::tool
