#pragma once
// Toolbar queries of another process: their answers are written through a
// pointer, so the memory must lie in the toolbar's process.
#include <windows.h>

#include <string>

namespace korv::test {

std::wstring ToolbarButtonText(HANDLE process, HWND toolbar, int commandId);
// The item's rectangle in screen coordinates.
bool ToolbarItemScreenRect(HANDLE process, HWND toolbar, int index, RECT& out);

}  // namespace korv::test
