// A window built from tables follows WM_DPICHANGED: it takes the suggested
// place, its controls and toolbar are laid out and get fonts for the new
// DPI, and its own handler runs after them. Pictures scale by area.
#include "framework/Dpi_win.h"

#include <gtest/gtest.h>

#include "framework/Controls_win.h"
#include "framework/ImageList_win.h"
#include "framework/Toolbar_win.h"
#include "framework/Window_win.h"

namespace korv {
namespace {

constexpr const wchar_t* kClass = L"KorvDpiTestWindow";
// The height is positive in the table and is read back as a negative lfHeight: -20 at 96 DPI, -30
// at 144.
constexpr ControlFont kBig{L"Tahoma", 20};
// Places are designed pixels at 96 DPI. The 2 at the end of control 3 makes the group box its
// parent, so its 9, 16 counts from the box and not from the window.
constexpr ControlSpec kControls[] = {
    {1, ControlKind::Button, L"OK", 10, 20, 64, 22},
    {2, ControlKind::GroupBox, L"Group", 8, 50, 200, 80},
    {3, ControlKind::Label, L"Inside", 9, 16, 100, 20, 2},
    {4, ControlKind::Label, L"Title", 0, 140, 150, 30, 0, 0, &kBig},
};
constexpr ToolbarItemSpec kTools[] = {{100, 0, L"Tool", L"tip"}};

class TableWindow : public Window {
 public:
  ControlSet controls;
  Toolbar toolbar;
  int dpiChanges = 0;
  int dpiSeen = 0;

 protected:
  // The children are made inside WM_CREATE, so they exist when Create returns and the first
  // WM_DPICHANGED finds them.
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_CREATE) {
      controls.Create(hwnd(), kControls);
      HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 0);
      ImageList_AddIcon(images, LoadIconW(nullptr, IDI_APPLICATION));
      toolbar.Create(hwnd(), 50, 0, 0, 200, 28, images, kTools, TBSTYLE_LIST);
      return 0;
    }
    return Default(msg, wp, lp);
  }
  void OnDpiChanged() override {
    ++dpiChanges;
    // Stored here and not read later, to show that dpi() already has the new value when the
    // handler runs.
    dpiSeen = dpi();
  }
};

// The place of a child in its parent's client coordinates, the ones its table entry uses. The RECT
// is mapped as two points.
RECT Child(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// lfHeight of the font the control reports; 0 if it reports none, as GetObjectW then leaves the
// zeroed structure alone.
LONG FontHeight(HWND h) {
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  return lf.lfHeight;
}

TEST(Dpi, WindowFollowsDpiChangeAndBack) {
  InitFramework();
  ASSERT_EQ(SystemDpi(), kDesignDpi);  // the shared prefix runs at 96 DPI
  RegisterWindowClass(kClass);
  TableWindow w;
  WindowSpec s;
  s.className = kClass;
  s.style = WS_OVERLAPPEDWINDOW;
  s.x = 10;
  s.y = 10;
  s.width = 300;
  s.height = 250;
  ASSERT_TRUE(w.Create(s));
  EXPECT_EQ(w.dpi(), 96);
  // Kept for comparison, since the dialog font's height is the system's choice.
  const LONG font96 = FontHeight(w.controls[1]);
  EXPECT_EQ(w.controls[1], GetDlgItem(w.hwnd(), 1));
  EXPECT_EQ(FontHeight(w.controls[4]), -20);
  int tool96w = 0, tool96h = 0;
  ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageW(w.toolbar.hwnd(), TB_GETIMAGELIST, 0, 0)),
                        &tool96w, &tool96h);
  EXPECT_EQ(tool96w, 16);

  // 460 by 380 is not 1.5 times 300 by 250 (450 by 375), so a window that scaled its own size
  // would miss it.
  RECT suggested{20, 30, 20 + 460, 30 + 380};
  SendMessageW(w.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT outer{};
  GetWindowRect(w.hwnd(), &outer);
  EXPECT_TRUE(EqualRect(&outer, &suggested));
  EXPECT_EQ(w.dpi(), 144);
  EXPECT_EQ(w.dpiChanges, 1);
  EXPECT_EQ(w.dpiSeen, 144);
  // Times 1.5: 10, 20, 64, 22 become 15, 30, 96, 33.
  const RECT ok = Child(w.controls[1]);
  EXPECT_EQ(ok.left, 15);
  EXPECT_EQ(ok.top, 30);
  EXPECT_EQ(ok.right - ok.left, 96);
  EXPECT_EQ(ok.bottom - ok.top, 33);
  const RECT inside = Child(w.controls[3]);  // relative to the group box
  // 9 * 1.5 is 13.5, which is rounded up here, unlike a font height.
  EXPECT_EQ(inside.left, 14);
  EXPECT_EQ(inside.top, 24);
  // Integer division cuts toward zero as the fonts do: -11 would give -16, not -17.
  EXPECT_EQ(FontHeight(w.controls[1]), font96 * 144 / 96);
  EXPECT_EQ(FontHeight(w.controls[4]), -30);
  const RECT tb = Child(w.toolbar.hwnd());
  EXPECT_EQ(tb.right, 300);
  EXPECT_EQ(tb.bottom, 42);
  int toolW = 0, toolH = 0;
  // The list is asked for again, because the toolbar may hold another one after the change.
  ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageW(w.toolbar.hwnd(), TB_GETIMAGELIST, 0, 0)), &toolW,
                        &toolH);
  EXPECT_EQ(toolW, 24);
  EXPECT_EQ(toolH, 24);

  // The way back must land on the designed numbers. Scaling from the current state would drift: a
  // font height of -11 goes to -16 and then to -10.
  RECT back{20, 30, 20 + 300, 30 + 250};
  SendMessageW(w.hwnd(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(w.dpiChanges, 2);
  const RECT ok96 = Child(w.controls[1]);
  EXPECT_EQ(ok96.left, 10);
  EXPECT_EQ(ok96.right - ok96.left, 64);
  EXPECT_EQ(FontHeight(w.controls[1]), font96);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(w.controls[1], WM_GETFONT, 0, 0)), GuiFont(96));
}

TEST(Dpi, OuterSizeKeepsTheDesignAt96AndScalesTheClient) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, ex = WS_EX_DLGMODALFRAME;
  const SIZE at96 = OuterSizeForDpi(287, 194, style, ex, false, 96);
  EXPECT_EQ(at96.cx, 287);
  EXPECT_EQ(at96.cy, 194);
  const SIZE frame96 = FrameSizeForDpi(style, ex, false, 96), frame144 = FrameSizeForDpi(style, ex, false, 144);
  const SIZE at144 = OuterSizeForDpi(287, 194, style, ex, false, 144);
  // Frame sizes come from the system, so they are taken at run time and subtracted: only the
  // client area scales by 1.5.
  EXPECT_EQ(at144.cx - frame144.cx, ScaleForDpi(287 - frame96.cx, 144));
  EXPECT_EQ(at144.cy - frame144.cy, ScaleForDpi(194 - frame96.cy, 144));
}

// A 16x16 picture: an 8x8 red square at the top left, the rest transparent.
TEST(Dpi, ScaledPicturesKeepColourAndShape) {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 0);
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 16, 16}, square{0, 0, 8, 8};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255)), red = CreateSolidBrush(RGB(200, 20, 20));
  FillRect(dc, &all, magenta);
  FillRect(dc, &square, red);
  // A bitmap still selected into a DC cannot be added to an image list.
  SelectObject(dc, old);
  ImageList_AddMasked(list, bmp, RGB(255, 0, 255));
  DeleteObject(bmp);
  DeleteObject(magenta);
  DeleteObject(red);

  // The square's 8 pixels become 12, 16 and 10, all whole numbers, so its edge falls between
  // pixels at every size.
  for (int size : {24, 32, 20}) {
    SCOPED_TRACE(size);
    HIMAGELIST scaled = ScaleImageList(list, size, size);
    ASSERT_NE(scaled, nullptr);
    int w = 0, h = 0;
    ImageList_GetIconSize(scaled, &w, &h);
    EXPECT_EQ(w, size);
    EXPECT_EQ(ImageList_GetImageCount(scaled), 1);
    // Drawn over white: red where the square scaled to, white elsewhere.
    HBITMAP target = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ was = SelectObject(dc, target);
    RECT r{0, 0, size, size};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(scaled, 0, dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(200, 20, 20));
    EXPECT_EQ(GetPixel(dc, size / 2 - 1, size / 2 - 1), RGB(200, 20, 20));
    EXPECT_EQ(GetPixel(dc, size / 2 + 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, size - 1, size - 1), RGB(255, 255, 255));
    SelectObject(dc, was);
    DeleteObject(target);
    ImageList_Destroy(scaled);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ImageList_Destroy(list);
}

}  // namespace
}  // namespace korv
