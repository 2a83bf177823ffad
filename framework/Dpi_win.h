#pragma once
// The DPI windows are laid out for. The programs declare themselves DPI
// aware, so Windows does not stretch their windows: every layout designed in
// pixels at 96 DPI is scaled here instead. What Windows 7 lacks
// (GetDpiForWindow, AdjustWindowRectExForDpi, SetThreadDpiAwarenessContext)
// is bound at run time, with the system DPI in its place.
#include <windows.h>

#include "base/DpiScale.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_DPICHANGED_AFTERPARENT
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

namespace korv {

// LOGPIXELSY of the screen: the DPI of every monitor without per-monitor awareness.
int SystemDpi();
// The DPI of the window's monitor where Windows keeps one per window; else the system's.
int WindowDpi(HWND hwnd);
// Makes the calling thread per-monitor aware where Windows offers it, for a
// host whose manifest does not say so (the manifests of both programs do).
void UsePerMonitorDpi();

// What the frame of a window of that style takes of its outer size at `dpi`.
SIZE FrameSizeForDpi(DWORD style, DWORD exStyle, bool menu, int dpi);
// The outer size at `dpi` of a top-level window designed at 96 DPI with that
// outer size: its client area scaled, its frame as the system draws it at `dpi`.
SIZE OuterSizeForDpi(int designedWidth, int designedHeight, DWORD style, DWORD exStyle, bool menu, int dpi);

// The dialog font (DEFAULT_GUI_FONT) at `dpi`: its height at 96 DPI scaled
// (rounded toward zero, as every font here), the stock font itself where
// that is its height. Shared and kept for the life of the process.
HFONT GuiFont(int dpi);
// A font described for 96 DPI (lfHeight, lfWidth in designed pixels), made
// for `dpi`; its heights round toward zero, so a text that fits its box at
// 96 DPI fits it at every DPI.
HFONT CreateFontForDpi(LOGFONTW designed, int dpi);

}  // namespace korv
