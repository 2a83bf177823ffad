#pragma once
// The common open and save dialog. Each user sets the properties it needs
// before showing it; the chosen path stays in `path` until the next show.
#include <windows.h>

#include <string>

namespace korv {

struct FileDialog {
  // "Name|pattern|Name|pattern", as the pairs appear in the type list.
  std::wstring filter;
  std::wstring defaultExt;  // without the dot
  std::wstring fileName;    // initial name in the box
  std::wstring title;
  std::wstring initialDir;
  bool overwritePrompt = true;  // save: ask before replacing a file
  bool mustExist = true;        // open: the file must exist
  std::wstring path;            // the chosen path after OK

  // True on OK; false on cancel or failure, `path` then unchanged.
  bool ShowSave(HWND owner);
  bool ShowOpen(HWND owner);
};

}  // namespace korv
