// Screenshot saving through a real canvas inside a picture box.
#include "screenshot/Screenshot_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/DibSection_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Scoped_win.h"
#include "testing/FileBytes.h"
#include "testing/TempFolder.h"
#include "view/FrameView_win.h"

namespace korv {
namespace {

// Wider and taller than the 150 x 100 box that holds the canvas, so a capture has to include parts
// the box clips.
constexpr int kCanvasW = 320;
constexpr int kCanvasH = 200;

// What the view would hold: a 24-bit section in a memory DC, with a pattern
// that tells every pixel apart.
struct Picture {
  DibSection section = DibSection::Make(kCanvasW, kCanvasH, 24, DibSection::Rows::BottomUp);
  HDC dc = section.dc();
  ScopedHandle lockEvent{CreateEventW(nullptr, FALSE, TRUE, nullptr)};
  HANDLE lock = lockEvent.get();
  Picture() {
    for (int y = 0; y < kCanvasH; ++y) {
      for (int x = 0; x < kCanvasW; ++x) SetPixel(dc, x, y, Colour(x, y));
    }
    GdiFlush();
  }
  static COLORREF Colour(int x, int y) { return RGB(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF); }
};

// Lets the plain window procedure reach the running test's picture. SetUp sets it before the
// windows exist and TearDown clears it after they are gone.
Picture* gPicture = nullptr;

// The canvas's own procedure, as the main window gives it: print requests
// are answered from the picture.
LRESULT CALLBACK CanvasProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PRINTCLIENT && gPicture) {
    PaintCanvasFromFrame(reinterpret_cast<HDC>(wp), gPicture->dc, kCanvasW, kCanvasH, gPicture->lock);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// The dialog answers with the path as the screenshot code takes it.
std::u16string TempPath(const wchar_t* name) { return test::TempFilePath(name).u16string(); }

// A missing folder or drive also counts as "does not exist".
bool Exists(const std::u16string& path) {
  return GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str())) != INVALID_FILE_ATTRIBUTES;
}

// Builds a host window, a picture box in it and a larger canvas in the box, new for each test. The
// canvas starts at -40,-30, as if scrolled, so a test can tell "put back at 0,0" from "never
// moved".
class ScreenshotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The PNG and JPEG saves need GDI+ running; once for the suite is enough.
    StartGdiPlus();
    WNDCLASSW wc{};
    wc.lpfnWndProc = CanvasProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TestCanvas";
    RegisterClassW(&wc);
  }
  void SetUp() override {
    gPicture = &picture;
    host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10,
                           400, 300, nullptr, nullptr, nullptr, nullptr);
    box = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 42, 150, 100, host,
                          nullptr, nullptr, nullptr);
    canvas = CreateWindowExW(0, L"TestCanvas", L"", WS_CHILD | WS_VISIBLE, -40, -30, kCanvasW, kCanvasH, box,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(host && box && canvas);
  }
  void TearDown() override {
    // Destroys the box and the canvas too, provided the canvas is a child of the box again.
    DestroyWindow(host);
    gPicture = nullptr;
  }
  // Plays the save dialog: an empty path stands for a cancel, any other is handed back as chosen.
  // It records the setup it was given and counts its calls, so the returned function must not
  // outlive the fixture.
  AskScreenshotPath Answer(std::u16string path) {
    return [this, path](const ScreenshotDialogSetup& s, std::u16string& out) {
      setup = s;
      ++asked;
      if (path.empty()) return false;
      out = path;
      return true;
    };
  }
  // In the box's client coordinates, which is how a child's position is set; GetWindowRect alone
  // gives screen coordinates.
  POINT CanvasPos() {
    RECT r;
    GetWindowRect(canvas, &r);
    POINT p{r.left, r.top};
    ScreenToClient(box, &p);
    return p;
  }

  Picture picture;
  HWND host = nullptr, box = nullptr, canvas = nullptr;
  ScreenshotDialogSetup setup;
  int asked = 0;
};

// Follows a whole save and checks the file byte by byte. On a 32-bit screen the stride is 1280,
// the pixels take 256000 bytes and the file 256058.
TEST_F(ScreenshotTest, BmpFileIsHeaderPlusRowsOfTheViewsPicture) {
  const std::u16string path = TempPath(L"korv_shot.bmp");
  ASSERT_EQ(SaveScreenshot(canvas, box, Answer(path)), ScreenshotResult::Saved);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(setup.filter, u"JPG(*.jpg)|*.jpg|BMP(*.bmp)|*.bmp|PNG(*.png)|*.png");
  EXPECT_EQ(setup.defaultExtension, u"jpg");
  EXPECT_EQ(setup.fileName, u"图片1");

  Bytes f = test::ReadFileBytes(path);
  HDC screen = GetDC(nullptr);
  // The bitmap is made compatible with the screen, so the expected depth has to be asked for at
  // run time.
  const int bpp = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  // At 8 bits or fewer a colour table would follow the block and the fixed offset of 58 would be
  // wrong.
  ASSERT_GT(bpp, 8);
  const std::size_t stride = ((static_cast<std::size_t>(kCanvasW) * bpp + 31) >> 5) << 2;
  const std::size_t pixelBytes = stride * kCanvasH;
  ASSERT_EQ(f.size(), 58 + pixelBytes);
  const auto u32 = [&](std::size_t off) { return LoadU32(f.data(), f.size(), off); };
  const auto u16 = [&](std::size_t off) { return LoadU16(f.data(), f.size(), off); };
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(u32(2), f.size());
  EXPECT_EQ(u16(6), 0);
  EXPECT_EQ(u16(8), 0);
  EXPECT_EQ(u32(10), 58u);
  EXPECT_EQ(u32(14), 44u);
  EXPECT_EQ(static_cast<int>(u32(18)), kCanvasW);
  EXPECT_EQ(static_cast<int>(u32(22)), kCanvasH);
  EXPECT_EQ(u16(26), 1);
  EXPECT_EQ(u16(28), bpp);
  EXPECT_EQ(u32(30), 0u);
  EXPECT_EQ(u32(34), pixelBytes);

  // Only these depths store one byte per channel; at 16 bits a pixel's channels share two bytes.
  if (bpp == 32 || bpp == 24) {
    const int bytesPerPixel = bpp / 8;
    int wrong = 0;
    for (int y = 0; y < kCanvasH; y += 7) {
      for (int x = 0; x < kCanvasW; x += 5) {
        // Rows are stored bottom-up, so the top row y = 0 comes last: at 32 bits it starts at 58 +
        // 199 * 1280 = 254778.
        const std::uint8_t* p = f.data() + 58 + (kCanvasH - 1 - y) * stride + x * bytesPerPixel;
        const COLORREF c = Picture::Colour(x, y);
        // The file holds blue, green, red, the reverse of the byte order in a COLORREF.
        if (p[0] != GetBValue(c) || p[1] != GetGValue(c) || p[2] != GetRValue(c)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(GetParent(canvas), box);
  EXPECT_EQ(CanvasPos().x, 0);
  EXPECT_EQ(CanvasPos().y, 0);
  DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str()));
}

// CanvasHome would have left the canvas at 0,0, so the unchanged -40,-30 shows that the save
// stopped before any move.
TEST_F(ScreenshotTest, CancelLeavesTheCanvasWhereItWas) {
  EXPECT_EQ(SaveScreenshot(canvas, box, Answer(u"")), ScreenshotResult::Cancelled);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(GetParent(canvas), box);
  EXPECT_EQ(CanvasPos().x, -40);
  EXPECT_EQ(CanvasPos().y, -30);
}

// A failed encoding still returns Saved with BMP bytes in the file, so only the leading signature
// bytes prove the format. The capital ".JPG" also covers the case-insensitive match.
TEST_F(ScreenshotTest, PngAndJpgNamesGetThoseFormats) {
  struct Case {
    const wchar_t* name;
    Bytes magic;
  } cases[] = {
      {L"korv_shot.png", {0x89, 'P', 'N', 'G'}},
      {L"korv_shot.JPG", {0xFF, 0xD8, 0xFF}},
  };
  for (const Case& c : cases) {
    const std::u16string path = TempPath(c.name);
    ASSERT_EQ(SaveScreenshot(canvas, box, Answer(path)), ScreenshotResult::Saved);
    Bytes f = test::ReadFileBytes(path);
    ASSERT_GE(f.size(), c.magic.size());
    EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), f.begin()));
    EXPECT_EQ(CanvasPos().x, 0);
    DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str()));
  }
}

TEST_F(ScreenshotTest, PngKeepsThePicture) {
  const std::u16string path = TempPath(L"korv_shot2.png");
  ASSERT_EQ(SaveScreenshot(canvas, box, Answer(path)), ScreenshotResult::Saved);
  Bytes f = test::ReadFileBytes(path);
  // Decode it again through GDI+ and draw it onto a DC to compare pixels.
  const GdiPlusApi& g = Gdip();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, f.size());
  std::memcpy(GlobalLock(mem), f.data(), f.size());
  GlobalUnlock(mem);
  IStream* s = nullptr;
  ASSERT_EQ(g.CreateStreamOnHGlobal(mem, TRUE, &s), S_OK);
  GpImage* img = nullptr;
  ASSERT_EQ(g.GdipLoadImageFromStream(s, &img), kGpOk);
  UINT w = 0, h = 0;
  g.GdipGetImageWidth(img, &w);
  g.GdipGetImageHeight(img, &h);
  EXPECT_EQ(w, static_cast<UINT>(kCanvasW));
  EXPECT_EQ(h, static_cast<UINT>(kCanvasH));
  const DibSection drawn = DibSection::Make(kCanvasW, kCanvasH, 32, DibSection::Rows::BottomUp);
  HDC dc = drawn.dc();
  GpGraphics* gr = nullptr;
  g.GdipCreateFromHDC(dc, &gr);
  g.GdipDrawImageRect(gr, img, 0, 0, static_cast<float>(kCanvasW), static_cast<float>(kCanvasH));
  g.GdipDeleteGraphics(gr);
  GdiFlush();
  EXPECT_EQ(GetPixel(dc, 17, 23), Picture::Colour(17, 23));
  EXPECT_EQ(GetPixel(dc, 300, 190), Picture::Colour(300, 190));
  g.GdipDisposeImage(img);
  s->Release();
  DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str()));
}

TEST_F(ScreenshotTest, AnUnrenderableCanvasLeavesAnExistingFileAlone) {
  const std::u16string path = TempPath(L"korv_keep.bmp");
  test::WriteFileBytes(path, ToBytes("earlier"));
  SetWindowPos(canvas, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);  // nothing to render
  EXPECT_EQ(SaveScreenshot(canvas, box, Answer(path)), ScreenshotResult::NotRendered);
  EXPECT_EQ(test::ReadFileBytes(path), ToBytes("earlier"));
  EXPECT_EQ(GetParent(canvas), box);
  DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str()));
}

// The canvas renders as usual and only creating the file fails, since the folder does not exist.
// By then the canvas is already back in its box.
TEST_F(ScreenshotTest, WriteFailureStillPutsTheCanvasBack) {
  const std::u16string path = u"Z:\\no\\such\\dir\\x.bmp";
  EXPECT_EQ(SaveScreenshot(canvas, box, Answer(path)), ScreenshotResult::WriteFailed);
  EXPECT_EQ(GetParent(canvas), box);
  EXPECT_EQ(CanvasPos().x, 0);
  EXPECT_FALSE(Exists(path));
}

TEST_F(ScreenshotTest, TheRealViewsPictureReachesTheFile) {
  // A canvas of the plain kind the main window uses: its class paints nothing.
  HWND plain = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, -10, -20, kCanvasW, kCanvasH, box, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(plain);
  FrameView view;
  ASSERT_TRUE(InstallCanvasPrint(plain, view));
  // The first call left its window property on the canvas, and the second finds it and refuses. A
  // second subclassing would store PrintingCanvasProc as its own predecessor and recurse.
  EXPECT_FALSE(InstallCanvasPrint(plain, view));  // once is enough
  // Comes after the install, so that the view passes print requests on to the subclassed
  // procedure.
  ASSERT_TRUE(view.Attach(plain, kCanvasW, kCanvasH, false, 1, 7, 1));
  // Fills the view's frame with the known pattern, so the file can be checked against
  // Picture::Colour as in the first test.
  BitBlt(view.frameDC(), 0, 0, kCanvasW, kCanvasH, picture.dc, 0, 0, SRCCOPY);
  GdiFlush();

  const std::u16string path = TempPath(L"korv_view.bmp");
  ASSERT_EQ(SaveScreenshot(plain, box, Answer(path)), ScreenshotResult::Saved);
  Bytes f = test::ReadFileBytes(path);
  ASSERT_GT(f.size(), 58u);
  const int bpp = LoadU16(f.data(), f.size(), 28);
  // The loop below steps 4 bytes per pixel; at that depth rows need no padding.
  ASSERT_EQ(bpp, 32);
  const std::size_t stride = kCanvasW * 4;
  int wrong = 0;
  for (int y = 0; y < kCanvasH; y += 11) {
    for (int x = 0; x < kCanvasW; x += 13) {
      const std::uint8_t* p = f.data() + 58 + (kCanvasH - 1 - y) * stride + x * 4;
      const COLORREF c = Picture::Colour(x, y);
      if (p[0] != GetBValue(c) || p[1] != GetGValue(c) || p[2] != GetRValue(c)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  view.Detach();
  // Destroyed while `view` is still alive, because the subclass keeps a pointer to it until
  // WM_NCDESTROY removes the properties.
  DestroyWindow(plain);
  DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str()));
}

// Neither a null handle nor an arbitrary number passes IsWindow, so no bitmap is made.
TEST(CaptureWindowImage, NoWindowGivesNothing) {
  EXPECT_TRUE(CaptureWindowImage(nullptr).empty());
  EXPECT_TRUE(CaptureWindowImage(reinterpret_cast<HWND>(0x12345678)).empty());
}

// Two colours take 8 bytes, so the pixels start at 58 + 8 = 66, and two padded rows of 4 bytes
// bring the file to 74.
TEST(BuildBmpFile, LowDepthBitmapsCarryTheirColourTable) {
  // 16 x 2 monochrome: rows of 2 bytes padded to 4.
  const std::uint8_t rows[] = {0xF0, 0x0F, 0xAA, 0x55};
  HBITMAP bmp = CreateBitmap(16, 2, 1, 1, rows);
  ASSERT_TRUE(bmp);
  Bytes f = BuildBmpFile(bmp);
  DeleteObject(bmp);
  ASSERT_EQ(f.size(), 58u + 8u + 8u);
  EXPECT_EQ(LoadU32(f.data(), f.size(), 2), f.size());
  EXPECT_EQ(LoadU32(f.data(), f.size(), 10), 66u);
  EXPECT_EQ(LoadU32(f.data(), f.size(), 14), 44u);
  EXPECT_EQ(LoadU16(f.data(), f.size(), 28), 1);
  EXPECT_EQ(LoadU32(f.data(), f.size(), 58), 0x000000u);    // black
  EXPECT_EQ(LoadU32(f.data(), f.size(), 62), 0xFFFFFFu);    // white
  // Bottom-up: the file's first row is the bitmap's last.
  EXPECT_EQ(f[66], 0xAA);
  EXPECT_EQ(f[67], 0x55);
  // The second stored row begins 4 bytes after the first: 2 data bytes and 2 of padding.
  EXPECT_EQ(f[70], 0xF0);
  EXPECT_EQ(f[71], 0x0F);
}

TEST(BuildBmpFile, NoBitmapGivesNothing) { EXPECT_TRUE(BuildBmpFile(nullptr).empty()); }

}  // namespace
}  // namespace korv
