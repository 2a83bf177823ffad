#include "view/FrameView_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "format/Palettes.h"
#include "view/FrameViewImpl_win.h"
#include "testing/GdiPlusPayload_win.h"
#include "testing/MessagePump_win.h"
#include "testing/NoPages.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/ScreenCapture_win.h"
#include "testing/TestCanvas_win.h"

namespace korv {
namespace {

using namespace test;

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

std::uint32_t Gradient(int x, int y) { return static_cast<std::uint32_t>(((x * 5) << 16) | ((y * 7) << 8) | 0x40); }

class FrameViewTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureGdiPlus(); }

  std::uint32_t Frame(const FrameView& v, int x, int y) {
    return FramePixel(v.frameBits(), v.frameWidth(), v.frameHeight(), x, y);
  }
  bool LockIsFree(FrameView& v) {
    if (WaitForSingleObject(v.lock(), 0) != WAIT_OBJECT_0) return false;
    SetEvent(v.lock());
    return true;
  }
};

TEST_F(FrameViewTest, KeyFrameReachesFrameBitsAndCanvas) {
  TestCanvas canvas(48, 32);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 48, 32, false, 1, 7, 1));
  EXPECT_EQ(Frame(view, 10, 10), 0u) << "starts black";
  EXPECT_EQ(GetWindowLongPtrW(canvas.hwnd(), GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(view.impl().procStub.address()));
  canvas.Repaint();
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 10, 10), 0u) << "a paint before any frame shows black";
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(48, 32, Gradient)}}));
  for (auto [x, y] : {std::pair{0, 0}, {47, 0}, {0, 31}, {47, 31}, {20, 13}}) {
    SCOPED_TRACE(x * 100 + y);
    EXPECT_EQ(Frame(view, x, y), Gradient(x, y));
    EXPECT_EQ(CanvasPixel(canvas.hwnd(), x, y), Gradient(x, y));
  }
  // A repaint comes from the same bitmap, and does not reach the canvas's own procedure.
  const int paintsBefore = canvas.Count(WM_PAINT);
  canvas.Repaint();
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 20, 13), Gradient(20, 13));
  EXPECT_EQ(canvas.Count(WM_PAINT), paintsBefore);
  EXPECT_TRUE(LockIsFree(view));
}

TEST_F(FrameViewTest, DeltaChangesOnlyItsRegionsAndTheLaterOverlapWins) {
  TestCanvas canvas(40, 40);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 40, 40, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(40, 40, Gradient)}}));
  view.ShowFrame(MakeRecord({{4, 4, RawPayload(10, 10, [](int, int) { return kRed; })},
                             {8, 8, RawPayload(10, 10, [](int, int) { return kBlue; })},
                             {30, 2, RawPayload(3, 3, [](int, int) { return kGreen; })}}));
  struct Expect {
    int x, y;
    std::uint32_t colour;
  } cases[] = {{4, 4, kRed},    {7, 13, kRed},   {8, 8, kBlue},     {13, 13, kBlue},
               {17, 17, kBlue}, {30, 2, kGreen}, {32, 4, kGreen},   {3, 3, Gradient(3, 3)},
               {18, 18, Gradient(18, 18)},       {33, 4, Gradient(33, 4)}, {39, 39, Gradient(39, 39)}};
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.x * 100 + e.y);
    EXPECT_EQ(Frame(view, e.x, e.y), e.colour);
    EXPECT_EQ(CanvasPixel(canvas.hwnd(), e.x, e.y), e.colour);
  }
}

TEST_F(FrameViewTest, The79ByteRecordChangesExactlyOnePixel) {
  TestCanvas canvas(16, 16);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 16, 16, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(16, 16, Gradient)}}));
  const Bytes record = MakeRecord({{5, 7, RawPayload(1, 1, [](int, int) { return 0x123456u; })}});
  ASSERT_EQ(record.size(), 79u);
  view.ShowFrame(record);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const std::uint32_t want = (x == 5 && y == 7) ? 0x123456u : Gradient(x, y);
      ASSERT_EQ(Frame(view, x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 5, 7), 0x123456u);
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 6, 7), Gradient(6, 7));
}

TEST_F(FrameViewTest, ShortAndMarkerlessRecordsDrawNothing) {
  TestCanvas canvas(16, 16);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 16, 16, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(16, 16, Gradient)}}));
  Bytes markerless = MakeRecord({{0, 0, RawPayload(4, 4, [](int, int) { return kRed; })}});
  markerless[12] = 0;  // first marker byte
  const Bytes records[] = {
      MakeRecord({}),                                         // the 9 marker bytes
      Bytes(9, 0),
      markerless,
      Bytes(10, 0xFF),
  };
  for (const Bytes& r : records) {
    view.ShowFrame(r);
    EXPECT_TRUE(LockIsFree(view));
  }
  view.ShowFrame(nullptr, 0);
  EXPECT_EQ(Frame(view, 0, 0), Gradient(0, 0));
  EXPECT_EQ(Frame(view, 3, 3), Gradient(3, 3));
}

TEST_F(FrameViewTest, BadRegionsAreSkippedAndTheRestDrawn) {
  TestCanvas canvas(16, 16);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 16, 16, false, 1, 7, 1));
  const Bytes good = RawPayload(2, 2, [](int, int) { return kGreen; });
  Bytes record = MakeRecord({{0, 0, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}}, {6, 6, good}});
  view.ShowFrame(record);
  EXPECT_EQ(Frame(view, 6, 6), kGreen);
  EXPECT_EQ(Frame(view, 0, 0), 0u);
  // A length past the end takes the rest of the record; the entries after it
  // still come, with empty payloads.
  Bytes greedy = MakeRecord({{9, 9, good}, {0, 0, RawPayload(2, 2, [](int, int) { return kRed; })}});
  StoreI32(greedy.data() + 8, 100000);
  view.ShowFrame(greedy);
  EXPECT_EQ(Frame(view, 9, 9), kGreen);
  EXPECT_EQ(Frame(view, 0, 0), 0u);
  // A picture cut by the record's end does not load and draws nothing.
  Bytes cut = MakeRecord({{12, 12, good}});
  cut.resize(cut.size() - 10);
  view.ShowFrame(cut);
  EXPECT_EQ(Frame(view, 13, 13), 0u);
  EXPECT_TRUE(LockIsFree(view));
}

TEST_F(FrameViewTest, RegionPastTheEdgeIsClipped) {
  TestCanvas canvas(48, 48);  // larger than the frame: white outside it
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 32, 32, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(32, 32, Gradient)}}));
  view.ShowFrame(MakeRecord({{28, 28, RawPayload(8, 8, [](int, int) { return kRed; })}}));
  EXPECT_EQ(Frame(view, 31, 31), kRed);
  EXPECT_EQ(Frame(view, 28, 28), kRed);
  EXPECT_EQ(Frame(view, 27, 31), Gradient(27, 31));
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 31, 31), kRed);
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 33, 33), kWhite);
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 31, 35), kWhite);
}

std::uint32_t PaletteColour(const Bytes& table, int index) {
  const std::uint8_t* q = table.data() + 4 * index;
  return q[0] | (q[1] << 8) | (q[2] << 16);
}

TEST_F(FrameViewTest, IndexedRawPayloadsUseTheFixedTables) {
  TestCanvas canvas(32, 8);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 32, 8, false, 1, 7, 1));
  struct Case {
    int bits;
    const Bytes& table;
  } cases[] = {{8, Palette256()}, {4, Palette16()}, {1, Palette2()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const int colours = 1 << c.bits;
    auto index = [colours](int x, int y) { return (x * 37 + y * 11 + 5) % colours; };
    view.ShowFrame(MakeRecord({{0, 0, RawPayload(c.bits, 32, 8, index)}}));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 32; ++x) {
        ASSERT_EQ(Frame(view, x, y), PaletteColour(c.table, index(x, y))) << x << "," << y;
      }
    }
  }
}

TEST_F(FrameViewTest, SixteenAndThirtyTwoBitRawPayloadsLoadUnchanged) {
  TestCanvas canvas(16, 8);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 16, 8, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(32, 8, 8, [](int x, int y) { return static_cast<int>(Gradient(x, y)); })},
                             {8, 0, RawPayload(16, 8, 8, [](int x, int) { return x < 4 ? 0x7C00 : 0x001F; })}}));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(Frame(view, x, y), Gradient(x, y)) << x << "," << y;
      ASSERT_LE(ColourDistance(Frame(view, 8 + x, y), x < 4 ? kRed : kBlue), 8) << x << "," << y;
    }
  }
}

TEST_F(FrameViewTest, PngAndJpegPayloadsLoadUnchanged) {
  TestCanvas canvas(40, 20);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 40, 20, false, 1, 7, 1));
  const Bytes bmp = BmpFile(20, 20, Gradient);
  auto flat = [](int, int) { return 0x3080C0u; };
  view.ShowFrame(MakeRecord({{0, 0, EncodePng(bmp)}, {20, 0, EncodeJpeg(BmpFile(20, 20, flat), 100)}}));
  for (int y = 0; y < 20; y += 3) {
    for (int x = 0; x < 20; x += 3) {
      ASSERT_EQ(Frame(view, x, y), Gradient(x, y)) << "png " << x << "," << y;
      ASSERT_LE(ColourDistance(Frame(view, 20 + x, y), 0x3080C0u), 4) << "jpeg " << x << "," << y;
    }
  }
}

TEST_F(FrameViewTest, StretchShowsTheFrameScaledAndRescalesAfterGrowing) {
  TestCanvas canvas(100, 60);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 50, 30, true, 1, 7, 1));
  auto quadrants = [](int x, int y) { return x < 25 ? (y < 15 ? kRed : kGreen) : (y < 15 ? kBlue : kWhite); };
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(50, 30, quadrants)}}));
  struct Probe {
    int fx, fy;  // in frame pixels, away from the quadrant borders
  } probes[] = {{10, 5}, {40, 5}, {10, 25}, {40, 25}};
  for (const Probe& p : probes) {
    EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), p.fx * 2, p.fy * 2), quadrants(p.fx, p.fy)), 8);
  }
  canvas.Resize(200, 120);
  EXPECT_EQ(view.impl().scaledWidth, 200);
  EXPECT_EQ(view.impl().scaledHeight, 120);
  canvas.Repaint();
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.fx * 100 + p.fy);
    EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), p.fx * 4, p.fy * 4), quadrants(p.fx, p.fy)), 8);
  }
  // A delta after the resize is scaled with the new size.
  view.ShowFrame(MakeRecord({{20, 10, RawPayload(10, 10, [](int, int) { return 0x808000u; })}}));
  EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), 100, 60), 0x808000u), 8);
  EXPECT_EQ(Frame(view, 25, 15), 0x808000u);
}

TEST_F(FrameViewTest, ZeroSizeCanvasRebuildsNothingAndStillForwards) {
  TestCanvas canvas(60, 40);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 60, 40, true, 1, 7, 1));
  HBITMAP before = view.impl().scaledBitmap;
  ASSERT_NE(before, nullptr);
  const int forwarded = canvas.Count(WM_WINDOWPOSCHANGED);
  canvas.Resize(0, 0);
  EXPECT_GT(canvas.Count(WM_WINDOWPOSCHANGED), forwarded);
  EXPECT_EQ(view.impl().scaledBitmap, before);
  EXPECT_EQ(view.impl().scaledWidth, 60);
  // A move without a size change keeps the scaled picture too.
  canvas.Resize(60, 40);
  before = view.impl().scaledBitmap;
  SetWindowPos(canvas.hwnd(), nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpMessages();
  EXPECT_EQ(view.impl().scaledBitmap, before);
}

TEST_F(FrameViewTest, ScaledBitmapThatCannotBeMadeIsGivenUpAndMadeAtTheNextResize) {
  TestCanvas canvas(100, 60);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 50, 30, true, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(50, 30, [](int, int) { return kGreen; })}}));
  canvas.Resize(30000, 30000);  // beyond what a 32-bit process can map
  EXPECT_TRUE(view.attached());
  EXPECT_EQ(view.impl().scaledBitmap, nullptr);
  EXPECT_FALSE(view.impl().scaledComplete);
  EXPECT_TRUE(LockIsFree(view));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(2, 2, [](int, int) { return kRed; })}}));  // frame only
  canvas.Resize(100, 60);
  ASSERT_NE(view.impl().scaledBitmap, nullptr);
  EXPECT_TRUE(view.impl().scaledComplete);
  canvas.Repaint();
  EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), 60, 40), kGreen), 8);
  EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), 1, 1), kRed), 8);
}

TEST_F(FrameViewTest, MessagesOtherThanPaintReachThePreviousProcedure) {
  TestCanvas canvas(20, 20);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 20, 20, false, 1, 7, 1));
  EXPECT_NE(GetWindowLongPtrW(canvas.hwnd(), GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(TestCanvas::OriginalProc()));
  for (UINT m : {UINT(WM_USER + 7), UINT(WM_PRINTCLIENT), UINT(WM_ERASEBKGND), UINT(WM_MOUSEMOVE)}) {
    const int before = canvas.Count(m);
    SendMessageW(canvas.hwnd(), m, 0, 0);
    EXPECT_EQ(canvas.Count(m), before + 1) << m;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  const int prints = canvas.Count(WM_PRINT);
  SendMessageW(canvas.hwnd(), WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  EXPECT_EQ(canvas.Count(WM_PRINT), prints + 1);
  DeleteDC(dc);
  view.Detach();
  EXPECT_FALSE(view.attached());
  EXPECT_EQ(GetWindowLongPtrW(canvas.hwnd(), GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(TestCanvas::OriginalProc()));
  const int paints = canvas.Count(WM_PAINT);
  canvas.Repaint();
  EXPECT_GT(canvas.Count(WM_PAINT), paints);
  EXPECT_TRUE(view.ExportBitmap().empty());
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(2, 2, Gradient)}}));  // not attached: nothing
  EXPECT_TRUE(LockIsFree(view));
}

TEST_F(FrameViewTest, ExportBitmapSizes) {
  TestCanvas canvas(20, 20);
  struct Case {
    int w, h;
    std::size_t size;
  } cases[] = {{1, 1, 58}, {1366, 768, 54 + 4100 * 768}, {3, 2, 54 + 12 * 2}};
  for (const Case& c : cases) {
    FrameView view;
    ASSERT_TRUE(view.Attach(canvas.hwnd(), c.w, c.h, false, 1, 7, 1));
    const Bytes bmp = view.ExportBitmap();
    ASSERT_EQ(bmp.size(), c.size);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(LoadU32(bmp.data(), bmp.size(), 2), c.size);
    EXPECT_EQ(LoadU32(bmp.data(), bmp.size(), 10), 54u);
    EXPECT_EQ(LoadI32(bmp.data(), bmp.size(), 18), c.w);
    EXPECT_EQ(LoadI32(bmp.data(), bmp.size(), 22), c.h);
    EXPECT_EQ(LoadU16(bmp.data(), bmp.size(), 28), 24);
    view.Detach();
  }
  FrameView detached;
  EXPECT_TRUE(detached.ExportBitmap().empty());
}

TEST_F(FrameViewTest, ExportedBitmapRoundTrips) {
  TestCanvas canvas(9, 5);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 9, 5, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(9, 5, Gradient)}}));
  GdiPlusImage image;
  ASSERT_TRUE(image.LoadFromBytes(view.ExportBitmap()));
  EXPECT_EQ(image.GetWidth(), 9u);
  EXPECT_EQ(image.GetHeight(), 5u);
}

TEST_F(FrameViewTest, SetInterpolationAcceptsOnlyKnownModes) {
  FrameView view;
  struct Case {
    int mode;
    int stored;
  } cases[] = {{5, 5}, {8, 5}, {-1, -1}, {-2, -1}, {7, 7}, {0, 0}, {100, 0}};
  for (const Case& c : cases) {
    view.SetInterpolation(c.mode);
    EXPECT_EQ(view.impl().interpolationMode, c.stored) << c.mode;
  }
}

TEST_F(FrameViewTest, SecondAttachChangesNothing) {
  TestCanvas canvas(20, 20), other(30, 30);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 20, 20, false, 1, 7, 1));
  const LONG_PTR proc = GetWindowLongPtrW(canvas.hwnd(), GWLP_WNDPROC);
  HBITMAP bitmap = view.frameBitmap();
  EXPECT_FALSE(view.Attach(other.hwnd(), 30, 30, true, 1, 3, 1));
  EXPECT_EQ(view.impl().canvas, canvas.hwnd());
  EXPECT_EQ(view.frameWidth(), 20);
  EXPECT_EQ(view.frameBitmap(), bitmap);
  EXPECT_FALSE(view.impl().stretch);
  EXPECT_EQ(view.impl().interpolationMode, 7);
  EXPECT_EQ(GetWindowLongPtrW(canvas.hwnd(), GWLP_WNDPROC), proc);
  EXPECT_EQ(GetWindowLongPtrW(other.hwnd(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(TestCanvas::OriginalProc()));
}

TEST_F(FrameViewTest, FailedAttachesLeaveTheCanvasAloneAndAllowALaterAttach) {
  TestCanvas canvas(20, 20);
  FrameView view;
  const LONG_PTR original = reinterpret_cast<LONG_PTR>(TestCanvas::OriginalProc());
  EXPECT_FALSE(view.Attach(nullptr, 20, 20, false, 1, 7, 1));
  EXPECT_FALSE(view.Attach(reinterpret_cast<HWND>(0x7654), 20, 20, false, 1, 7, 1));
  EXPECT_FALSE(view.Attach(canvas.hwnd(), 0, 20, false, 1, 7, 1));
  EXPECT_FALSE(view.Attach(canvas.hwnd(), 20, -20, false, 1, 7, 1));
  EXPECT_FALSE(view.Attach(canvas.hwnd(), 200000, 200000, true, 1, 7, 1)) << "no such section";
  EXPECT_FALSE(view.attached());
  EXPECT_EQ(view.impl().windowDC, nullptr);
  EXPECT_EQ(view.impl().frameDC, nullptr);
  EXPECT_EQ(view.frameBitmap(), nullptr);
  EXPECT_EQ(GetWindowLongPtrW(canvas.hwnd(), GWLP_WNDPROC), original);

  // Without executable memory for the return block no stub is installed.
  void* const thunk = viewThunk;
  ForgetViewThunkForTest();
  SetPageAllocatorForTest(NoPages);
  EXPECT_FALSE(view.Attach(canvas.hwnd(), 20, 20, false, 1, 7, 1));
  EXPECT_EQ(GetWindowLongPtrW(canvas.hwnd(), GWLP_WNDPROC), original);
  SetPageAllocatorForTest(nullptr);
  (void)thunk;

  ASSERT_TRUE(view.Attach(canvas.hwnd(), 20, 20, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(20, 20, Gradient)}}));
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 3, 4), Gradient(3, 4));
}

TEST_F(FrameViewTest, FailingScaledBitmapReleasesTheFrameBitmap) {
  TestCanvas huge(30000, 30000);  // no 2.7 GB section in a 32-bit process
  FrameView view;
  EXPECT_FALSE(view.Attach(huge.hwnd(), 16, 16, true, 1, 7, 1));
  EXPECT_FALSE(view.attached());
  EXPECT_EQ(view.frameBitmap(), nullptr);
  EXPECT_EQ(view.impl().scaledDC, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(huge.hwnd(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(TestCanvas::OriginalProc()));
  EXPECT_TRUE(view.Attach(huge.hwnd(), 16, 16, false, 1, 7, 1));
}

TEST_F(FrameViewTest, DestroyedCanvasDetachesTheView) {
  FrameView view;
  {
    TestCanvas canvas(20, 20);
    ASSERT_TRUE(view.Attach(canvas.hwnd(), 20, 20, false, 1, 7, 1));
  }
  EXPECT_FALSE(view.attached());
  EXPECT_EQ(view.frameDC(), nullptr);
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(2, 2, Gradient)}}));
  EXPECT_TRUE(LockIsFree(view));
  TestCanvas next(20, 20);
  EXPECT_TRUE(view.Attach(next.hwnd(), 20, 20, false, 1, 7, 1));
}

TEST_F(FrameViewTest, SetStretchSwitchesModes) {
  TestCanvas canvas(80, 40);
  FrameView view;
  view.SetStretch(true);  // not attached: only the flag
  EXPECT_TRUE(view.impl().stretch);
  EXPECT_EQ(view.impl().scaledBitmap, nullptr);
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 40, 20, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(40, 20, [](int x, int) { return x < 20 ? kRed : kBlue; })}}));
  view.SetStretch(true);
  EXPECT_EQ(view.impl().scaledWidth, 80);
  EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), 70, 30), kBlue), 8);
  EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), 30, 30), kRed), 8);
  view.SetStretch(false);
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 30, 10), kBlue);
  EXPECT_TRUE(LockIsFree(view));
}

TEST_F(FrameViewTest, PlayThreadAndGuiThreadShareTheView) {
  TestCanvas canvas(120, 80);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 60, 40, true, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(60, 40, Gradient)}}));
  std::vector<Bytes> deltas;
  for (int i = 0; i < 40; ++i) {
    const std::uint32_t c = 0x010203u * static_cast<std::uint32_t>(i + 1);
    deltas.push_back(MakeRecord({{(i * 7) % 50, (i * 3) % 30, RawPayload(10, 10, [c](int, int) { return c; })}}));
  }
  std::atomic<bool> done{false};
  std::thread play([&] {
    for (int round = 0; round < 5; ++round) {
      for (const Bytes& d : deltas) view.ShowFrame(d);
    }
    done = true;
  });
  int size = 0;
  while (!done) {
    canvas.Resize(100 + (size % 5) * 10, 60 + (size % 3) * 10);
    canvas.Repaint();
    ++size;
  }
  play.join();
  PumpMessages();
  EXPECT_TRUE(LockIsFree(view));
  const Bytes& last = deltas.back();
  (void)last;
  const std::uint32_t lastColour = 0x010203u * 40;
  EXPECT_EQ(Frame(view, (39 * 7) % 50, (39 * 3) % 30), lastColour);
}

}  // namespace
}  // namespace korv
