/*
 * Runs a child program whose standard input is a pipe held here, and looks programs up in a
 * semicolon-separated list. Strings arrive as UTF-8 and are widened for the system calls. Start
 * joins the arguments into one quoted command line, Write feeds the pipe, and Finish closes it,
 * waits for the child without a time limit and returns its exit code.
 */
#include <windows.h>

#include <utility>

#include "framework/Scoped_win.h"
#include "tools/korvtool/ProcessPipe.h"

namespace korv::tool {
namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call only measures. As the length is passed explicitly, no terminator is counted or
  // written.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// Quoting that CommandLineToArgvW and the C runtime undo exactly.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // An empty argument still needs quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t slashes = 0;
    // Backslashes are literal unless a quote follows them, so a run is counted before deciding how
    // to write it.
    while (i < arg.size() && arg[i] == L'\\') { ++i; ++slashes; }
    if (i == arg.size()) {
      line.append(slashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      // Doubled for the run itself, plus one to escape the quote: one backslash and a quote become
      // three backslashes and a quote.
      line.append(slashes * 2 + 1, L'\\');
    } else {
      line.append(slashes, L'\\');
    }
    line += arg[i];
  }
  line += L'"';
}

bool IsFile(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace

struct ProcessPipe::Impl {
  ScopedHandle process;
  ScopedHandle write;  // our end of the child's standard input
};

ProcessPipe::ProcessPipe() : impl_(std::make_unique<Impl>()) {}
ProcessPipe::~ProcessPipe() { Finish(); }

bool ProcessPipe::Start(const std::string& program, const std::vector<std::string>& args) {
  if (impl_->process) return false;
  // TRUE makes both ends inheritable; our write end has that taken away again below.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE pipeRead = nullptr, pipeWrite = nullptr;
  if (!CreatePipe(&pipeRead, &pipeWrite, &sa, 1 << 20)) return false;
  ScopedHandle readEnd(pipeRead), writeEnd(pipeWrite);
  // Only the child's end may be inherited, or the child never sees end of input.
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  const std::wstring exe = Wide(program);
  std::wstring line;
  AppendQuoted(line, exe);
  for (const std::string& a : args) AppendQuoted(line, Wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = readEnd;
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may modify the command line, hence the writable buffer. Handle inheritance has
  // to be on for the child to receive its standard handles.
  const BOOL ok = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // Were our copy kept open, writes after the child's exit would not fail and could block on a
  // full pipe.
  readEnd.reset();  // the child has its own
  if (!ok) return false;
  ScopedHandle thread(pi.hThread);  // not needed
  impl_->process.reset(pi.hProcess);
  impl_->write = std::move(writeEnd);
  return true;
}

bool ProcessPipe::Write(const std::uint8_t* data, std::size_t size) {
  if (!impl_->write) return false;
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 MiB.
    const DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(impl_->write, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

int ProcessPipe::Finish() {
  impl_->write.reset();  // end of input: the program can finish
  if (!impl_->process) return -1;
  WaitForSingleObject(impl_->process, INFINITE);
  DWORD code = 0;
  const bool got = GetExitCodeProcess(impl_->process, &code) != 0;
  impl_->process.reset();
  // Codes above INT_MAX come back negative, for example 0xC0000005 from an access violation.
  return got ? static_cast<int>(code) : -1;
}

std::string FindOnPath(const std::string& name, const std::string& pathList) {
  const std::wstring list = Wide(pathList);
  const std::wstring wname = Wide(name);
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(L';', start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring dir = list.substr(start, end - start);
    // An entry may be wrapped in quotes, which are not part of the directory name.
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
      // The name with .exe added wins over the bare name in the same directory; a name that
      // already ends in .exe is found by the second try.
      for (const wchar_t* ext : {L".exe", L""}) {
        const std::wstring candidate = dir + wname + ext;
        if (IsFile(candidate)) return Utf8(candidate);
      }
    }
    start = end + 1;
  }
  return {};
}

}  // namespace korv::tool
