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

}  // namespace korv
