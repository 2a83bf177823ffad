#pragma once
// The FrameView's object record, private to the view's own units. Its
// first word points to the table of operations; slot 2 is CanvasProc, which
// the method stub installed as the canvas's window procedure calls.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/Bytes.h"
#include "codec/DecodedPicture.h"
#include "framework/DibSection_win.h"
#include "framework/Scoped_win.h"
#include "view/FrameScaler.h"
#include "view/FrameView_win.h"
#include "view/GdiPlusObject_win.h"
#include "view/MethodStub_win.h"

namespace korv {

struct FrameView::Impl {
  void* const* operations = nullptr;  // must stay the first member

  ScopedWindowDC windowDC;  // of canvas
  DibSection frame;  // 24 bits, bottom-up
  std::atomic<bool> stretch{false};
  HWND canvas = nullptr;
  std::int32_t frameWidth = 0;
  std::int32_t frameHeight = 0;
  std::atomic<bool> attached{false};
  WNDPROC previousProc = nullptr;
  ExecutableCode procStub;
  GdiPlusImageAttributes imageAttributes;
  std::atomic<std::int32_t> interpolationMode{0};
  Bytes palette256;
  Bytes palette2;
  Bytes palette16;
  // Used as a mutex. No holder sends a message to another thread or waits
  // for one.
  EventLock lock;
  GdiPlusGraphics frameGraphics;  // draws the payloads the libraries refuse
  GdiPlusImage image;
  // The frame at the canvas's size while stretched; its size is kept so that
  // a move without a size change keeps it.
  DibSection scaled;
  // Whether the scaled bitmap holds the whole frame; a failed rebuild makes the
  // next resize message try again even without a size change.
  bool scaledComplete = false;
  // Computes the scaled picture from the frame bitmap.
  FrameScaler scaler;
  // The last PNG or JPEG region, kept so that the next one of the same size
  // decodes without allocating.
  DecodedPicture decoded;
  bool libraryDecoding = true;  // Options::libraryDecoding
  // Canvas areas of a prepared frame still to be copied from the scaled bitmap.
  std::vector<PixelRect> prepared;
};

// Attempts to make the scaled bitmap before the view gives up until the next
// resize.
inline constexpr int kScaledRebuildAttempts = 3;
// Load attempts per region of a record.
inline constexpr int kRegionLoadAttempts = 50;

}  // namespace korv
