#pragma once
// The FrameView's object record, visible to its tests and benchmark. Its
// first word points to the table of operations; slot 2 is CanvasProc, which
// the method stub installed as the canvas's window procedure calls.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "base/Bytes.h"
#include "view/FrameView_win.h"
#include "view/GdiPlusObject_win.h"
#include "view/MethodStub_win.h"

namespace korv {

struct FrameView::Impl {
  void* const* operations = nullptr;  // must stay the first member

  HDC windowDC = nullptr;
  HDC frameDC = nullptr;
  HBITMAP frameBitmap = nullptr;
  std::atomic<bool> stretch{false};
  HWND canvas = nullptr;
  std::int32_t frameWidth = 0;
  std::int32_t frameHeight = 0;
  std::atomic<bool> attached{false};
  std::uint8_t* frameBits = nullptr;
  WNDPROC previousProc = nullptr;
  ExecutableCode procStub;
  GdiPlusImageAttributes imageAttributes;
  std::atomic<std::int32_t> interpolationMode{0};
  Bytes palette256;
  Bytes palette2;
  Bytes palette16;
  HANDLE lock = nullptr;
  GdiPlusGraphics scaledGraphics;
  GdiPlusGraphics frameGraphics;
  GdiPlusImage image;
  HDC scaledDC = nullptr;
  HBITMAP scaledBitmap = nullptr;
  HGDIOBJ scaledOldBitmap = nullptr;
  // Size of scaledBitmap, so that a move without a size change keeps it.
  std::int32_t scaledWidth = 0;
  std::int32_t scaledHeight = 0;
  // Whether the scaled bitmap holds the whole frame; a failed rebuild makes the
  // next resize message try again even without a size change.
  bool scaledComplete = false;
};

// Attempts of each step of rebuilding the scaled picture (bitmap, drawing
// surface, loading the exported frame) before the view gives up until the
// next resize.
inline constexpr int kScaledRebuildAttempts = 3;
// Load attempts per region of a record.
inline constexpr int kRegionLoadAttempts = 50;

}  // namespace korv
