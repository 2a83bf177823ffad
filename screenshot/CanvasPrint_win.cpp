// Kept apart from the rest of the screenshot code so that programs without a
// FrameView can link the screenshot functions.
#include "screenshot/Screenshot_win.h"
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
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropW(h, kViewProp);
    RemovePropW(h, kProcProp);
  }
  return previous ? CallWindowProcW(previous, h, msg, wp, lp) : DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

bool InstallCanvasPrint(HWND canvas, FrameView& view) {
  if (!IsWindow(canvas) || GetPropW(canvas, kProcProp)) return false;
  auto previous = reinterpret_cast<HANDLE>(GetWindowLongPtrW(canvas, GWLP_WNDPROC));
  if (!SetPropW(canvas, kProcProp, previous) || !SetPropW(canvas, kViewProp, &view)) return false;
  SetWindowLongPtrW(canvas, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PrintingCanvasProc));
  return true;
}

}  // namespace korv
