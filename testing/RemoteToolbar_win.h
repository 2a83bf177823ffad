#pragma once
// Toolbar queries of another process: their answers are written through a
// pointer, so the memory must lie in the toolbar's process.
#include <windows.h>

#include <string>

namespace korv::test {

std::wstring ToolbarButtonText(HANDLE process, HWND toolbar, int commandId);
// The index of the picture the button shows; -1 when the toolbar does not answer.
int ToolbarButtonImage(HANDLE process, HWND toolbar, int commandId);
// What the toolbar's tooltip says over the button, as it asks the toolbar's window for it.
std::wstring ToolbarTooltipText(HANDLE process, HWND toolbar, int commandId);
// The item's rectangle in screen coordinates.
bool ToolbarItemScreenRect(HANDLE process, HWND toolbar, int index, RECT& out);

}  // namespace korv::test
