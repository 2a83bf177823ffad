/*
 * Owns the handles of a process that was started or adopted, and polls it for its end through
 * WaitFor.
 */
#include "testing/Process_win.h"

#include "testing/MessagePump_win.h"

namespace korv::test {

bool Process::Start(const std::wstring& exe, const std::wstring& args) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Quotes keep a path with spaces one argument. CreateProcessW may write to the command line, so
  // it gets a mutable string of its own.
  std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
  return CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
}

bool Process::Adopt(DWORD pid) {
  pi.hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  pi.dwProcessId = pid;
  return pi.hProcess != nullptr;
}

bool Process::WaitExit(DWORD timeoutMs, DWORD* code) const {
  if (!pi.hProcess) return false;
  // A zero timeout makes each check a mere poll, leaving the waiting to WaitFor. On a timeout
  // `code` is left untouched.
  const bool ended = WaitFor([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs);
  if (ended && code) GetExitCodeProcess(pi.hProcess, code);
  return ended;
}

Process::~Process() {
  if (pi.hProcess) {
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
  }
  if (pi.hThread) CloseHandle(pi.hThread);
}

}  // namespace korv::test
