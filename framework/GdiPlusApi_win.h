#pragma once
// GDI+ flat functions and the ole32 stream functions, bound by name from
// "gdiplus.dll" and "ole32.dll" on first use. A function that cannot be bound
// is fatal: a message box, then the process ends.
#include <windows.h>
#include <objidl.h>

#include "framework/Scoped_win.h"

namespace korv {

using GpStatus = int;
inline constexpr GpStatus kGpOk = 0;
struct GpImage;
struct GpGraphics;
struct GpImageAttributes;

struct GdiplusStartupInputV1 {
  UINT32 GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

struct GpEncoderParameter {
  GUID Guid;
  ULONG NumberOfValues;
  ULONG Type;
  void* Value;
};
struct GpEncoderParameters {
  UINT Count;
  GpEncoderParameter Parameter[1];
};

// ImageCodecInfo of gdiplusimagecodec.h.
struct GpImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

struct GdiPlusApi {
  GpStatus(WINAPI* GdiplusStartup)(ULONG_PTR*, const GdiplusStartupInputV1*, void*);
  GpStatus(WINAPI* GdipCreateBitmapFromStream)(IStream*, GpImage**);
  GpStatus(WINAPI* GdipSaveImageToStream)(GpImage*, IStream*, const CLSID*, const GpEncoderParameters*);
  GpStatus(WINAPI* GdipDisposeImage)(GpImage*);
  GpStatus(WINAPI* GdipCreateImageAttributes)(GpImageAttributes**);
  GpStatus(WINAPI* GdipDisposeImageAttributes)(GpImageAttributes*);
  GpStatus(WINAPI* GdipCreateFromHDC)(HDC, GpGraphics**);
  GpStatus(WINAPI* GdipDeleteGraphics)(GpGraphics*);
  GpStatus(WINAPI* GdipSetSmoothingMode)(GpGraphics*, int);
  GpStatus(WINAPI* GdipSetInterpolationMode)(GpGraphics*, int);
  GpStatus(WINAPI* GdipDrawImageI)(GpGraphics*, GpImage*, INT, INT);
  GpStatus(WINAPI* GdipDrawImageRect)(GpGraphics*, GpImage*, float, float, float, float);
  GpStatus(WINAPI* GdipDrawImageRectI)(GpGraphics*, GpImage*, INT, INT, INT, INT);
  GpStatus(WINAPI* GdipLoadImageFromStream)(IStream*, GpImage**);
  GpStatus(WINAPI* GdipGetImageWidth)(GpImage*, UINT*);
  GpStatus(WINAPI* GdipGetImageHeight)(GpImage*, UINT*);
  GpStatus(WINAPI* GdipGetImageEncodersSize)(UINT*, UINT*);
  GpStatus(WINAPI* GdipGetImageEncoders)(UINT, UINT, GpImageCodecInfo*);
  HRESULT(WINAPI* CreateStreamOnHGlobal)(HGLOBAL, BOOL, IStream**);
  HRESULT(WINAPI* CLSIDFromString)(LPCOLESTR, CLSID*);
  HRESULT(WINAPI* GetHGlobalFromStream)(IStream*, HGLOBAL*);
};

// Binds every function on the first call.
const GdiPlusApi& Gdip();

struct GpImageTraits {
  using Handle = GpImage*;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { Gdip().GdipDisposeImage(h); }
};
using ScopedGpImage = Scoped<GpImageTraits>;

}  // namespace korv

namespace korv {

// Handle of "Dwmapi.dll", or 0 when it could not be loaded; read by the
// capture engine for DwmIsCompositionEnabled.
extern HMODULE dwmLibrary;

// GdiplusStartup version 1 (token discarded, never shut down, result ignored),
// then loads the composition library once into dwmLibrary. The library name
// is a seam for tests that simulate a system without it.
void StartGdiPlus(const wchar_t* dwmLibraryName = L"Dwmapi.dll");

}  // namespace korv
