// Kept apart from the rest of the screenshot code so that programs without a
// FrameView can link the screenshot functions.
#include "screenshot/Screenshot_win.h"

#include "framework/Subclass_win.h"
#include "view/FrameView_win.h"

namespace korv {

bool PaintCanvasFromView(FrameView& view, HDC target) {
  if (!view.attached()) return false;
  return PaintCanvasFromFrame(target, view.frameDC(), view.frameWidth(), view.frameHeight(), view.lock());
}

bool AnswerCanvasPrint(FrameView& view, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg != WM_PRINTCLIENT || !(lp & PRF_CLIENT)) return false;
  if (!PaintCanvasFromView(view, reinterpret_cast<HDC>(wp))) return false;
  result = 0;
  return true;
}

namespace {

constexpr wchar_t kViewProp[] = L"KorvPrintView";
constexpr wchar_t kProcProp[] = L"KorvPrintProc";

LRESULT CALLBACK PrintingCanvasProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* view = static_cast<FrameView*>(GetPropW(h, kViewProp));
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(h, kProcProp));
  if (view) {
    try {
      LRESULT r = 0;
      if (AnswerCanvasPrint(*view, msg, wp, lp, r)) return r;
    } catch (...) {
      // Nothing may leave a window procedure; let the canvas paint as before.
    }
  }
  if (msg == WM_NCDESTROY) {
    RestoreWindowProc(h, previous);
    RemovePropW(h, kViewProp);
    RemovePropW(h, kProcProp);
  }
  return CallPreviousProc(previous, h, msg, wp, lp);
}

}  // namespace

bool InstallCanvasPrint(HWND canvas, FrameView& view) {
  if (!IsWindow(canvas) || GetPropW(canvas, kProcProp)) return false;
  WNDPROC previous = nullptr;
  if (!SetPropW(canvas, kViewProp, &view) || !InstallWindowProc(canvas, &PrintingCanvasProc, previous)) {
    RemovePropW(canvas, kViewProp);
    return false;
  }
  // The procedure finds its predecessor here; no message runs before it is set.
  if (SetPropW(canvas, kProcProp, reinterpret_cast<HANDLE>(previous))) return true;
  RestoreWindowProc(canvas, previous);
  RemovePropW(canvas, kViewProp);
  return false;
}

}  // namespace korv
