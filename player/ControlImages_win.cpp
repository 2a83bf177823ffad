/*
 * Draws the toolbar's pictures with GDI and collects them in one image list. Each pass of the loop
 * fills a new bitmap with the mask colour, draws one picture over it and adds it, so a picture's
 * place in the list is its loop index.
 */
#include "player/ControlImages_win.h"

#include "framework/Scoped_win.h"

namespace korv {
namespace {

constexpr int kSide = 16;
constexpr int kImageCount = 5;
constexpr int kExitImage = 3;

// One picture in the brush selected into `dc`; the pause bars are filled with `ink`.
void DrawControlImage(HDC dc, int image, HBRUSH ink) {
  if (image == 0) {
    RECT a{3, 2, 7, 14}, b{9, 2, 13, 14};
    FillRect(dc, &a, ink);
    FillRect(dc, &b, ink);
  } else if (image == 1) {
    POINT t[3] = {{12, 2}, {12, 14}, {4, 8}};
    Polygon(dc, t, 3);
  } else if (image == 2) {
    POINT t1[3] = {{1, 2}, {1, 14}, {8, 8}};
    POINT t2[3] = {{8, 2}, {8, 14}, {15, 8}};
    Polygon(dc, t1, 3);
    Polygon(dc, t2, 3);
  } else if (image == 4) {
    POINT t[3] = {{4, 2}, {4, 14}, {13, 8}};
    Polygon(dc, t, 3);
  } else {
    // Two crossed diagonal bars; any index without a branch of its own ends here.
    POINT x1[4] = {{2, 4}, {4, 2}, {14, 12}, {12, 14}};
    POINT x2[4] = {{12, 2}, {14, 4}, {4, 14}, {2, 12}};
    Polygon(dc, x1, 4);
    Polygon(dc, x2, 4);
  }
}

}  // namespace

HIMAGELIST MakeControlImages() {
  HIMAGELIST list = ImageList_Create(kSide, kSide, ILC_COLOR24 | ILC_MASK, kImageCount, 0);
  if (!list) return nullptr;
  ScopedWindowDC screen(nullptr);
  ScopedMemoryDC dc(CreateCompatibleDC(screen.get()));
  const COLORREF maskColour = RGB(255, 0, 255);
  ScopedBrush mask(CreateSolidBrush(maskColour));
  ScopedBrush ink(CreateSolidBrush(RGB(32, 64, 160)));
  ScopedBrush red(CreateSolidBrush(RGB(200, 32, 32)));
  for (int i = 0; i < kImageCount; ++i) {
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with
    // it would lose the colours.
    ScopedBitmap bmp(CreateCompatibleBitmap(screen.get(), kSide, kSide));
    {
      ScopedSelect bitmap(dc.get(), bmp.get());
      RECT all{0, 0, kSide, kSide};
      // Whatever the drawing leaves in this colour becomes transparent in the list.
      FillRect(dc.get(), &all, mask.get());
      ScopedSelect brush(dc.get(), i == kExitImage ? red.get() : ink.get());
      // Without the null pen, Polygon would outline the shapes in the DC's default black.
      ScopedSelect pen(dc.get(), GetStockObject(NULL_PEN));
      DrawControlImage(dc.get(), i, ink.get());
    }
    // Out of the DC: a selected bitmap cannot go into the list.
    ImageList_AddMasked(list, bmp.get(), maskColour);
  }
  return list;
}

}  // namespace korv
