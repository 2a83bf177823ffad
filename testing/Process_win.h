#pragma once
// A process started by the test.
#include <windows.h>

#include <string>

namespace korv::test {

// Killed when the test leaves it running.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Start(const std::wstring& exe, const std::wstring& args = L"");
  bool Adopt(DWORD pid);  // a process somebody else started, for waiting on it
  // Lets this thread's messages run while it waits.
  bool WaitExit(DWORD timeoutMs, DWORD* code = nullptr) const;
  DWORD pid() const { return pi.dwProcessId; }

  PROCESS_INFORMATION pi{};
};

}  // namespace korv::test
