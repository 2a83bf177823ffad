/*
 * Reads and writes whole files with Win32 calls and reports failures as UTF-8 text. Both
 * directions loop over bounded chunks, since ReadFile and WriteFile take 32-bit counts.
 * ScopedHandle holds the file, and Failed has to run before another call can replace the thread's
 * last error.
 */
#include <windows.h>

#include <algorithm>

#include "framework/Scoped_win.h"
#include "tools/korvtool/FileAccess.h"

namespace korv::tool {
namespace {

bool Failed(std::string& reason) {
  reason = SystemErrorText(GetLastError());
  return false;
}

}  // namespace

bool ReadFileReporting(const std::filesystem::path& path, Bytes& out, std::string& reason) {
  out.clear();
  // Opening a directory fails as "access denied", which would mislead.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(reason);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    reason = "is a directory";
    return false;
  }
  // Sharing everything lets a file be read while others have it open for writing, which is also
  // why its size can change during the loop.
  ScopedHandle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size{};
  if (!f || !GetFileSizeEx(f.get(), &size)) return Failed(reason);
  // The file size has 64 bits, which can exceed what a vector holds, above all in a 32-bit build.
  if (static_cast<unsigned long long>(size.QuadPart) > out.max_size()) {
    reason = "too large to read into memory";
    return false;
  }
  out.resize(static_cast<std::size_t>(size.QuadPart));
  for (std::size_t done = 0; done < out.size();) {
    DWORD got = 0;
    // At most 16 MiB per call: a 40 MiB file takes at least three reads, of 16, 16 and 8.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 24));
    if (!ReadFile(f.get(), out.data() + done, want, &got, nullptr)) {
      out.clear();
      return Failed(reason);
    }
    // Success with no bytes means end of file, so without this exit the loop would never finish.
    if (got == 0) {
      out.resize(done);  // it shrank while we read
      break;
    }
    done += got;
  }
  return true;
}

bool WriteFileReporting(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                        std::string& reason) {
  // Share mode 0 keeps others from opening the file while it is being written.
  ScopedHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return Failed(reason);
  for (std::size_t done = 0; done < size;) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 24));
    if (!WriteFile(f.get(), data + done, want, &put, nullptr)) return Failed(reason);
    done += put;
  }
  return true;
}

void ClearSystemError() { SetLastError(0); }

std::string LastSystemError() {
  const DWORD code = GetLastError();
  return code ? SystemErrorText(code) : std::string();
}

std::string SystemErrorText(unsigned long code) {
  wchar_t text[512];
  // Some system messages contain placeholders such as %1. IGNORE_INSERTS leaves them as text, as
  // no arguments are passed. A failed lookup returns 0, which leads to the plain "error 1234" form
  // below.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(code), 0, text, sizeof text / sizeof text[0], nullptr);
  std::wstring w(text, n);
  // One line: no trailing full stop or line break.
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  if (w.empty()) return "error " + std::to_string(code);
  // The first call only measures. Passing the length explicitly keeps a terminator out of the
  // count, so the string gets exactly the converted bytes.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), bytes, nullptr, nullptr);
  return s;
}

}  // namespace korv::tool
