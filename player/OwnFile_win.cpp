#include "player/OwnFile_win.h"

#include <iterator>

namespace korv {

bool OwnFile::Open() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  if (n == 0 || n >= std::size(path)) return false;
  return file_.Open(path);
}

}  // namespace korv
