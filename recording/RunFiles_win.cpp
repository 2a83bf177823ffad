#include "recording/RunFiles_win.h"

#include <windows.h>

#include "base/FileIo.h"
#include "framework/Scoped_win.h"
#include "settings/SettingsFiles_win.h"

namespace korv {

std::wstring CompanionOf(const std::wstring& output) { return output + L".korvrun"; }
std::wstring BuildTempOf(const std::wstring& output) { return output + L".korvtmp"; }

bool WriteRunCompanion(const std::wstring& output, const RunCompanion& companion) {
  const Bytes bytes = EncodeRunCompanion(companion);
  const std::wstring path = CompanionOf(output);
  const bool ok = !bytes.empty() && WriteWholeFile(path, bytes);
  if (!ok) RemoveFile(path);
  return ok;
}

std::optional<RunCompanion> ReadRunCompanion(const std::wstring& output) {
  std::optional<Bytes> bytes = PortableSettingsFiles().Read(CompanionOf(output));
  RunCompanion companion;
  if (!bytes || !DecodeRunCompanion(bytes->data(), bytes->size(), companion)) return std::nullopt;
  return companion;
}

std::optional<std::size_t> CutToWholeFrames(const std::wstring& output) {
  // No write sharing: a recorder that still writes this stream keeps it.
  ScopedHandle file(CreateFileW(output.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
    return std::nullopt;
  }
  WholeFrameScanner scanner;
  Bytes chunk(1 << 20);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    scanner.Feed(chunk.data(), got);
  }
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(scanner.result().end);
  if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) return std::nullopt;
  return scanner.result().frames;
}

}  // namespace korv
