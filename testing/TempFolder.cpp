/*
 * Makes temporary paths unique to this process and clears what stands there first. Errors while
 * removing or creating are dropped, so a caller learns of a failure when it uses the path.
 */
#include "testing/TempFolder.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "base/WideString.h"

namespace korv::test {
namespace {

std::string ProcessId() {
#ifdef _WIN32
  return std::to_string(_getpid());
#else
  return std::to_string(getpid());
#endif
}

}  // namespace

TempFolder::TempFolder(std::string_view name)
    : path_(std::filesystem::temp_directory_path() / ("korv-" + std::string(name) + "-" + ProcessId())) {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  std::filesystem::create_directories(path_, ec);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempFilePath(std::wstring_view name) {
  // The count makes repeated names differ: asked twice for a.txt, process 42 gives
  // korv-42-1-a.txt, then korv-42-2-a.txt.
  static int count = 0;
  const std::string id = "korv-" + ProcessId() + "-" + std::to_string(++count) + "-";
  std::filesystem::path p = std::filesystem::temp_directory_path() / (WidenAscii(id) + std::wstring(name));
  std::error_code ec;
  std::filesystem::remove(p, ec);
  return p;
}

}  // namespace korv::test
