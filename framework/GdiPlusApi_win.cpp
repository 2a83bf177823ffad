/*
 * Fills a table of function pointers from gdiplus.dll and ole32.dll once, on the first call of
 * Gdip(), and hands out the same table from then on. StartGdiPlus goes through that table, so it
 * triggers the binding if nothing did before. The two libraries are not freed here, which keeps
 * the pointers valid.
 */
#include "framework/GdiPlusApi_win.h"

#include <cstdlib>

namespace korv {
namespace {

template <typename F>
void Bind(HMODULE lib, const char* libName, const char* name, F& slot) {
  // A library that failed to load takes the same fatal path as a missing function, so no slot is
  // left null.
  FARPROC p = lib ? GetProcAddress(lib, name) : nullptr;
  if (!p) {
    wchar_t text[256];
    wsprintfW(text, L"无法载入系统函数 %S (%S)", name, libName);
    MessageBoxW(nullptr, text, L"信息：", MB_TASKMODAL | MB_ICONERROR);
    ExitProcess(1);
  }
  slot = reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

GdiPlusApi Load() {
  GdiPlusApi api{};
  HMODULE g = LoadLibraryW(L"gdiplus.dll");
  HMODULE o = LoadLibraryW(L"ole32.dll");
// The member's name is also the export's name: #fn looks it up and api.fn supplies the pointer
// type.
#define KORV_BIND(lib, libName, fn) Bind(lib, libName, #fn, api.fn)
  KORV_BIND(g, "gdiplus.dll", GdiplusStartup);
  KORV_BIND(g, "gdiplus.dll", GdipCreateBitmapFromStream);
  KORV_BIND(g, "gdiplus.dll", GdipSaveImageToStream);
  KORV_BIND(g, "gdiplus.dll", GdipDisposeImage);
  KORV_BIND(g, "gdiplus.dll", GdipCreateImageAttributes);
  KORV_BIND(g, "gdiplus.dll", GdipDisposeImageAttributes);
  KORV_BIND(g, "gdiplus.dll", GdipCreateFromHDC);
  KORV_BIND(g, "gdiplus.dll", GdipDeleteGraphics);
  KORV_BIND(g, "gdiplus.dll", GdipSetSmoothingMode);
  KORV_BIND(g, "gdiplus.dll", GdipSetInterpolationMode);
  KORV_BIND(g, "gdiplus.dll", GdipDrawImageI);
  KORV_BIND(g, "gdiplus.dll", GdipDrawImageRect);
  KORV_BIND(g, "gdiplus.dll", GdipDrawImageRectI);
  KORV_BIND(g, "gdiplus.dll", GdipLoadImageFromStream);
  KORV_BIND(g, "gdiplus.dll", GdipGetImageWidth);
  KORV_BIND(g, "gdiplus.dll", GdipGetImageHeight);
  KORV_BIND(g, "gdiplus.dll", GdipGetImageEncodersSize);
  KORV_BIND(g, "gdiplus.dll", GdipGetImageEncoders);
  KORV_BIND(o, "ole32.dll", CreateStreamOnHGlobal);
  KORV_BIND(o, "ole32.dll", CLSIDFromString);
  KORV_BIND(o, "ole32.dll", GetHGlobalFromStream);
#undef KORV_BIND
  return api;
}

}  // namespace

const GdiPlusApi& Gdip() {
  // Initialised once even if several threads make the first call together; the others wait.
  static const GdiPlusApi api = Load();
  return api;
}

}  // namespace korv

namespace korv {

HMODULE dwmLibrary = nullptr;

void StartGdiPlus(const wchar_t* dwmLibraryName) {
  ULONG_PTR token = 0;
  GdiplusStartupInputV1 input;
  Gdip().GdiplusStartup(&token, &input, nullptr);
  if (!dwmLibrary) dwmLibrary = LoadLibraryW(dwmLibraryName);
}

}  // namespace korv
