#include "view/FrameView_win.h"
#include "view/GdiPlusObject_win.h"
#include "view/MethodStub_win.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "format/BitmapHeader.h"
#include "format/Palettes.h"
#include "view/FrameScaler.h"
#include "testing/Concat.h"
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

// Colours here are 0xRRGGBB, with red in the high byte; a Windows COLORREF has red in the low
// byte.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// The products are not masked. From y = 37 green carries into red (37 * 7 = 259), and from x = 52
// red leaves the 24 bits (52 * 5 = 260), so a frame pixel can't equal the value there.
std::uint32_t Gradient(int x, int y) { return static_cast<std::uint32_t>(((x * 5) << 16) | ((y * 7) << 8) | 0x40); }

// Something like a screen: gradients, a flat window and speckles of text.
std::uint32_t Desktop(int x, int y) {
  // The casts come before the products so that overflow wraps as unsigned arithmetic instead of
  // being undefined.
  const std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u) >> 7;
  // The window covers x 31 to 149 and y 21 to 89. Three bits of the hash pick the dark speckles,
  // about one pixel in eight, and the hard edges make a wrongly filtered border visible.
  if (x > 30 && x < 150 && y > 20 && y < 90) return (h & 7) == 0 ? 0x202020u : 0xF4F4F4u;
  return static_cast<std::uint32_t>((x & 0xFF) << 16 | ((y * 2) & 0xFF) << 8 | 0x80);
}

// The frame bitmap rescaled as a whole to w x h.
ScreenPicture WholeRescale(const FrameView& v, int w, int h) {
  // Uses its own scaler, so nothing cached in the view's scaler can hide an error. The filter is
  // fixed to bicubic and not read from the view, so a view compared with this must use the same
  // filter.
  const int fw = v.frameWidth(), fh = v.frameHeight();
  // Rows are padded to four bytes, so sizes come from DibRowBytes: a width of 174 takes 524 bytes,
  // not 522.
  Bytes frame(v.frameBits(), v.frameBits() + static_cast<std::size_t>(DibRowBytes(fw, 24)) * fh);
  Bytes scaled(static_cast<std::size_t>(DibRowBytes(w, 24)) * h);
  FrameScaler scaler;
  scaler.Configure(fw, fh, w, h, ScaleFilter::Bicubic);
  scaler.ScaleAll(BgrSurface::BottomUpDib(frame.data(), fw, fh), BgrSurface::BottomUpDib(scaled.data(), w, h));
  ScreenPicture p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.pixels.push_back(FramePixel(scaled.data(), w, h, x, y));
  return p;
}

// Largest colour difference and where; -1 when the sizes differ.
int WorstDifference(const ScreenPicture& a, const ScreenPicture& b, std::string* where = nullptr) {
  if (a.width != b.width || a.height != b.height) return -1;
  int worst = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const int d = ColourDistance(a.At(x, y), b.At(x, y));
      // Tested before worst is raised, since afterwards d could no longer exceed it. The text
      // names the first pixel with the largest difference and stays untouched when the pictures
      // are equal.
      if (d > worst && where) *where = std::to_string(x) + "," + std::to_string(y);
      worst = std::max(worst, d);
    }
  }
  return worst;
}

// Shared by the view's tests: GDI+ is made ready before each one, because the payload encoders and
// the view's fallback drawing need it.
class FrameViewTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureGdiPlus(); }

  std::uint32_t Frame(const FrameView& v, int x, int y) {
    return FramePixel(v.frameBits(), v.frameWidth(), v.frameHeight(), x, y);
  }
  // Tries to take the lock without waiting. A successful wait consumes the signal, so SetEvent
  // must give it back, or the next ShowFrame would block. An event has no owning thread, so a lock
  // left held by this same thread is noticed too.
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
            reinterpret_cast<LONG_PTR>(view.probe().canvasProc));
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

// Regions are drawn in record order. Red covers 4 to 13 in both directions and blue 8 to 17, so
// the shared square from 8 to 13 must end up blue.
TEST_F(FrameViewTest, DeltaChangesOnlyItsRegionsAndTheLaterOverlapWins) {
  TestCanvas canvas(40, 40);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 40, 40, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(40, 40, Gradient)}}));
  view.ShowFrame(MakeRecord({{4, 4, RawPayload(10, 10, [](int, int) { return kRed; })},
                             {8, 8, RawPayload(10, 10, [](int, int) { return kBlue; })},
                             {30, 2, RawPayload(3, 3, [](int, int) { return kGreen; })}}));
  // The probes sit on both sides of the borders: (7,13) is the last red column before blue, while
  // (18,18) and (33,4) lie just past blue and green and must keep the first frame.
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

// The smallest picture, a single pixel, must not disturb its neighbours, although its row is
// padded to four bytes.
TEST_F(FrameViewTest, The79ByteRecordChangesExactlyOnePixel) {
  TestCanvas canvas(16, 16);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 16, 16, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(16, 16, Gradient)}}));
  const Bytes record = MakeRecord({{5, 7, RawPayload(1, 1, [](int, int) { return 0x123456u; })}});
  // The size is one 12-byte entry, the 9 marker bytes and a 58-byte picture: 12 + 9 + 58 = 79.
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

// ShowFrame turns away records of 9 bytes or fewer before it takes the lock; the longer ones reach
// the parser and must yield nothing to draw.
TEST_F(FrameViewTest, ShortAndMarkerlessRecordsDrawNothing) {
  TestCanvas canvas(16, 16);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 16, 16, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(16, 16, Gradient)}}));
  Bytes markerless = MakeRecord({{0, 0, RawPayload(4, 4, [](int, int) { return kRed; })}});
  // The marker follows the entries, and the one entry here takes bytes 0 to 11.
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
  // These two pixels are opposite corners of the 4 x 4 red picture that the markerless record
  // would have drawn.
  EXPECT_EQ(Frame(view, 0, 0), Gradient(0, 0));
  EXPECT_EQ(Frame(view, 3, 3), Gradient(3, 3));
}

// DrawRegion returns without drawing when a payload can't be loaded, and the loop in ShowFrame
// goes on to the next entry. Three kinds of damage are tried: a payload that is no picture, a
// length that is too large and a record that ends early.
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
  // Byte 8 is the length field of the first entry. Its picture still loads with surplus bytes
  // behind it, while the second entry is left with an empty payload, which DrawRegion skips.
  StoreI32(greedy.data() + 8, 100000);
  view.ShowFrame(greedy);
  EXPECT_EQ(Frame(view, 9, 9), kGreen);
  EXPECT_EQ(Frame(view, 0, 0), 0u);
  // A picture cut by the record's end does not load and draws nothing.
  Bytes cut = MakeRecord({{12, 12, good}});
  // The payload comes last in the record, so this shortens the picture while its entry still
  // states the full length.
  cut.resize(cut.size() - 10);
  view.ShowFrame(cut);
  EXPECT_EQ(Frame(view, 13, 13), 0u);
  EXPECT_TRUE(LockIsFree(view));
}

// A region reaching over the frame's edge must be cut both in the bitmap and in the copy to the
// canvas.
TEST_F(FrameViewTest, RegionPastTheEdgeIsClipped) {
  TestCanvas canvas(48, 48);  // larger than the frame: white outside it
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 32, 32, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(32, 32, Gradient)}}));
  // The square spans 28 to 35, so four of its eight columns and rows lie beyond the 32 x 32 frame.
  view.ShowFrame(MakeRecord({{28, 28, RawPayload(8, 8, [](int, int) { return kRed; })}}));
  EXPECT_EQ(Frame(view, 31, 31), kRed);
  EXPECT_EQ(Frame(view, 28, 28), kRed);
  EXPECT_EQ(Frame(view, 27, 31), Gradient(27, 31));
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 31, 31), kRed);
  // Both white probes are inside the square's area but outside the frame: the copy must stop at
  // the frame's edge even though the canvas has room.
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 33, 33), kWhite);
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 31, 35), kWhite);
}

// Table entries take four bytes. The first goes to the low byte of the result, which is blue, and
// the third to red; the fourth is ignored.
std::uint32_t PaletteColour(const Bytes& table, int index) {
  const std::uint8_t* q = table.data() + 4 * index;
  return q[0] | (q[1] << 8) | (q[2] << 16);
}

// Raw payloads of 8, 4 and 1 bits carry indexes, and each must come out in the colours of the
// fixed table for its depth.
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
    // The remainder keeps the index inside the table. With two colours it alternates like a
    // chessboard, starting 1, 0 in the top row, so bits read in the wrong order would show.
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
  // In the 16-bit half, 0x7C00 has all five red bits set and 0x001F all five blue ones.
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(32, 8, 8, [](int x, int y) { return static_cast<int>(Gradient(x, y)); })},
                             {8, 0, RawPayload(16, 8, 8, [](int x, int) { return x < 4 ? 0x7C00 : 0x001F; })}}));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(Frame(view, x, y), Gradient(x, y)) << x << "," << y;
      // Widening five bits to eight may give 248 instead of 255 for full intensity, so this half
      // needs a tolerance where the 32-bit half is exact.
      ASSERT_LE(ColourDistance(Frame(view, 8 + x, y), x < 4 ? kRed : kBlue), 8) << x << "," << y;
    }
  }
}

// One record mixes both formats side by side: the PNG must match exactly, the JPEG closely.
TEST_F(FrameViewTest, PngAndJpegPayloadsLoadUnchanged) {
  TestCanvas canvas(40, 20);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 40, 20, false, 1, 7, 1));
  const Bytes bmp = BmpFile(20, 20, Gradient);
  // A single colour leaves JPEG little to lose, which permits the narrow tolerance of 4.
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
  EXPECT_EQ(view.probe().scaledWidth, 200);
  EXPECT_EQ(view.probe().scaledHeight, 120);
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

// A window moves: the record covers its old place and its new one. Each
// scaled update is filtered with the real neighbours around it, so the canvas
// equals the whole frame rescaled, without outlines of where it was.
TEST_F(FrameViewTest, StretchedMovesLeaveNoOutlines) {
  auto square = [](int, int) { return 0x2050D0u; };
  // Supplies the desktop as seen from a region's corner: with (40,30), the region's pixel (0,0) is
  // Desktop(40,30). Sending it erases the square at its old place.
  auto background = [](int left, int top) { return [=](int x, int y) { return Desktop(left + x, top + y); }; };
  struct Case {
    const char* name;
    // Sizes such as 174 out of 192, a scale of 0.90625, put region borders inside canvas pixels,
    // where a filter that ignored the neighbours would leave a line.
    int canvasW, canvasH;
    Bytes (*encode)(int, int, const ColourAt&);
  } cases[] = {
      {"raw, smaller", 174, 97, [](int w, int h, const ColourAt& c) { return RawPayload(w, h, c); }},
      {"raw, larger", 307, 173, [](int w, int h, const ColourAt& c) { return RawPayload(w, h, c); }},
      {"PNG, smaller", 174, 97, PngPayload},
      {"PNG, a third", 64, 36, PngPayload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCanvas canvas(c.canvasW, c.canvasH);
    FrameView view;
    ASSERT_TRUE(view.Attach(canvas.hwnd(), 192, 108, true, 1, 7, 1));
    view.ShowFrame(MakeRecord({{0, 0, c.encode(192, 108, Desktop)}, {40, 30, c.encode(20, 20, square)}}));
    view.ShowFrame(MakeRecord({{40, 30, c.encode(20, 20, background(40, 30))}, {47, 41, c.encode(20, 20, square)}}));
    // The last square starts at (180,98) and runs over the corner of the 192 x 108 frame, so an
    // update clipped at the edge is covered too.
    view.ShowFrame(MakeRecord({{47, 41, c.encode(20, 20, background(47, 41))}, {180, 98, c.encode(20, 20, square)}}));
    EXPECT_EQ(Frame(view, 50, 35), Desktop(50, 35));
    EXPECT_EQ(Frame(view, 185, 100), square(0, 0));
    std::string where;
    // The canvas was built up from partial updates, the reference in one pass; they may differ by
    // rounding but not by an outline.
    EXPECT_LE(WorstDifference(GrabClientArea(canvas.hwnd()), WholeRescale(view, c.canvasW, c.canvasH), &where), 8)
        << "at " << where;
  }
}

// A player prepares the next frame ahead of its time: nothing of it reaches
// the canvas until it is shown, and then the canvas is what ShowFrame gives.
TEST_F(FrameViewTest, APreparedFrameReachesTheCanvasOnlyWhenShown) {
  auto square = [](int, int) { return 0x2050D0u; };
  TestCanvas canvas(174, 97);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 192, 108, true, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, PngPayload(192, 108, Desktop)}}));
  const ScreenPicture before = GrabClientArea(canvas.hwnd());
  const Bytes next = MakeRecord({{40, 30, PngPayload(20, 20, square)}, {150, 80, RawPayload(30, 20, square)}});
  ASSERT_TRUE(view.PrepareFrame(next.data(), next.size()));
  EXPECT_EQ(WorstDifference(GrabClientArea(canvas.hwnd()), before), 0);
  EXPECT_EQ(Frame(view, 45, 35), square(0, 0));
  view.ShowPrepared();
  std::string where;
  EXPECT_LE(WorstDifference(GrabClientArea(canvas.hwnd()), WholeRescale(view, 174, 97), &where), 8) << "at " << where;

  // 1:1 the frame bitmap is what the canvas shows: nothing is prepared.
  TestCanvas plain(64, 48, 200, 0);
  FrameView unscaled;
  ASSERT_TRUE(unscaled.Attach(plain.hwnd(), 64, 48, false, 1, 7, 1));
  const Bytes red = MakeRecord({{0, 0, RawPayload(8, 8, [](int, int) { return kRed; })}});
  EXPECT_FALSE(unscaled.PrepareFrame(red.data(), red.size()));
  EXPECT_EQ(Frame(unscaled, 2, 2), 0u);
}

// The canvas's class has no redraw styles: the view repaints it after a
// resize itself, at the new scale.
TEST_F(FrameViewTest, ResizedCanvasShowsTheNewScale) {
  TestCanvas canvas(174, 97);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 192, 108, true, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(192, 108, Desktop)}}));
  for (auto [w, h] : {std::pair{120, 70}, {260, 150}, {100, 100}}) {
    SCOPED_TRACE(w);
    // Nothing calls Repaint here: the new picture has to come from the InvalidateRect that
    // CanvasProc issues after a rebuild. The sizes shrink, grow and then change the proportions.
    canvas.Resize(w, h);
    std::string where;
    EXPECT_LE(WorstDifference(GrabClientArea(canvas.hwnd()), WholeRescale(view, w, h), &where), 8) << "at " << where;
  }
}

// libjpeg-turbo and GDI+ round and upsample colour differently; the view's
// decoding stays as close to the picture as GDI+'s and close to GDI+'s own.
TEST_F(FrameViewTest, JpegDecodesCloseToGdiPlus) {
  TestCanvas canvas(64, 48), other(64, 48, 100, 0);
  const Bytes jpeg = EncodeJpeg(BmpFile(64, 48, Desktop), 90);
  FrameView library, gdiPlus(FrameView::Options{.libraryDecoding = false});
  ASSERT_TRUE(library.Attach(canvas.hwnd(), 64, 48, false, 1, 7, 1));
  library.ShowFrame(MakeRecord({{0, 0, jpeg}}));
  ASSERT_TRUE(gdiPlus.Attach(other.hwnd(), 64, 48, false, 1, 7, 1));
  gdiPlus.ShowFrame(MakeRecord({{0, 0, jpeg}}));
  double between = 0, libraryError = 0, gdiPlusError = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      between += ColourDistance(Frame(library, x, y), Frame(gdiPlus, x, y));
      libraryError += ColourDistance(Frame(library, x, y), Desktop(x, y));
      gdiPlusError += ColourDistance(Frame(gdiPlus, x, y), Desktop(x, y));
    }
  }
  constexpr double kPixels = 64 * 48;
  EXPECT_LE(between / kPixels, 3.0);
  EXPECT_LE(libraryError, gdiPlusError * 1.1);
}

Bytes PngChunk(const char* type, const Bytes& data);

// Payloads that claim to be pictures and are not: nothing drawn, no crash,
// the next region of the record still drawn, no memory kept for them.
TEST_F(FrameViewTest, HostilePicturesDrawNothing) {
  auto ihdr = [](std::uint32_t w, std::uint32_t h) {
    Bytes d;
    for (std::uint32_t v : {w, h})
      for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(v >> s));
    d.insert(d.end(), {8, 2, 0, 0, 0});
    return d;
  };
  const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const Bytes good = PngPayload(20, 12, Gradient);
  Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  const struct {
    const char* name;
    Bytes payload;
  } cases[] = {
      {"huge PNG", Cat({signature, PngChunk("IHDR", ihdr(30000, 30000)), PngChunk("IEND", {})})},
      {"large PNG without pixels", Cat({signature, PngChunk("IHDR", ihdr(8000, 8000)), PngChunk("IEND", {})})},
      {"PNG with garbage pixels",
       Cat({signature, PngChunk("IHDR", ihdr(4, 4)), PngChunk("IDAT", Bytes(40, 0x5A)), PngChunk("IEND", {})})},
      {"PNG cut in half", cut},
      {"PNG signature alone", signature},
      {"JPEG start and garbage", Cat({Bytes{0xFF, 0xD8, 0xFF}, Bytes(200, 0x33)})},
      {"huge JPEG frame",
       Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xFF, 0xF0, 0xFF, 0xF0, 1, 1, 0x11, 0, 0xFF, 0xD9}},
  };
  TestCanvas canvas(48, 32);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 48, 32, false, 1, 7, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.ShowFrame(MakeRecord({{0, 0, RawPayload(48, 32, Gradient)}}));
    view.ShowFrame(MakeRecord({{2, 2, c.payload}, {30, 20, RawPayload(4, 4, [](int, int) { return kRed; })}}));
    EXPECT_EQ(Frame(view, 2, 2), Gradient(2, 2));
    EXPECT_EQ(Frame(view, 10, 8), Gradient(10, 8));
    EXPECT_EQ(Frame(view, 31, 21), kRed);
    EXPECT_TRUE(view.attached());
    EXPECT_TRUE(LockIsFree(view));
    EXPECT_LE(view.probe().decodedCapacity, 48u * 32 * 4);
  }
}

TEST_F(FrameViewTest, ZeroSizeCanvasRebuildsNothingAndStillForwards) {
  TestCanvas canvas(60, 40);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 60, 40, true, 1, 7, 1));
  HBITMAP before = view.probe().scaledBitmap;
  ASSERT_NE(before, nullptr);
  const int forwarded = canvas.Count(WM_WINDOWPOSCHANGED);
  canvas.Resize(0, 0);
  EXPECT_GT(canvas.Count(WM_WINDOWPOSCHANGED), forwarded);
  EXPECT_EQ(view.probe().scaledBitmap, before);
  EXPECT_EQ(view.probe().scaledWidth, 60);
  // A move without a size change keeps the scaled picture too.
  canvas.Resize(60, 40);
  before = view.probe().scaledBitmap;
  SetWindowPos(canvas.hwnd(), nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpMessages();
  EXPECT_EQ(view.probe().scaledBitmap, before);
}

TEST_F(FrameViewTest, ScaledBitmapThatCannotBeMadeIsGivenUpAndMadeAtTheNextResize) {
  TestCanvas canvas(100, 60);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 50, 30, true, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(50, 30, [](int, int) { return kGreen; })}}));
  canvas.Resize(30000, 30000);  // beyond what a 32-bit process can map
  EXPECT_TRUE(view.attached());
  EXPECT_EQ(view.probe().scaledBitmap, nullptr);
  EXPECT_FALSE(view.probe().scaledComplete);
  EXPECT_TRUE(LockIsFree(view));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(2, 2, [](int, int) { return kRed; })}}));  // frame only
  canvas.Resize(100, 60);
  ASSERT_NE(view.probe().scaledBitmap, nullptr);
  EXPECT_TRUE(view.probe().scaledComplete);
  canvas.Repaint();
  EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), 60, 40), kGreen), 8);
  EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), 1, 1), kRed), 8);
}

// The view subclasses the canvas and answers WM_PAINT alone; the messages tried here must each be
// forwarded exactly once, and Detach must hand the canvas back.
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
  // Detach restores the procedure saved by Attach, so the paint below is counted by the canvas
  // again.
  EXPECT_EQ(GetWindowLongPtrW(canvas.hwnd(), GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(TestCanvas::OriginalProc()));
  const int paints = canvas.Count(WM_PAINT);
  canvas.Repaint();
  EXPECT_GT(canvas.Count(WM_PAINT), paints);
  EXPECT_TRUE(view.ExportBitmap().empty());
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(2, 2, Gradient)}}));  // not attached: nothing
  EXPECT_TRUE(LockIsFree(view));
}

// The file is 54 header bytes plus rows padded to four bytes: 1366 pixels take 4098 bytes, padded
// to 4100, and 3 pixels take 9, padded to 12.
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
    // The fields follow the BMP layout: file size at 2, start of the pixels at 10, width at 18,
    // height at 22 and bits per pixel at 28.
    EXPECT_EQ(LoadU32(bmp.data(), bmp.size(), 2), c.size);
    EXPECT_EQ(LoadU32(bmp.data(), bmp.size(), 10), 54u);
    // The height must be positive, which marks the rows as stored bottom-up, just as frameBits
    // holds them.
    EXPECT_EQ(LoadI32(bmp.data(), bmp.size(), 18), c.w);
    EXPECT_EQ(LoadI32(bmp.data(), bmp.size(), 22), c.h);
    EXPECT_EQ(LoadU16(bmp.data(), bmp.size(), 28), 24);
    view.Detach();
  }
  FrameView detached;
  EXPECT_TRUE(detached.ExportBitmap().empty());
}

// The exported bytes must be a file that GDI+ accepts. A row of 9 pixels takes 27 bytes plus one
// of padding, so the row length matters as well.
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
    EXPECT_EQ(view.probe().interpolationMode, c.stored) << c.mode;
  }
}

TEST_F(FrameViewTest, SecondAttachChangesNothing) {
  TestCanvas canvas(20, 20), other(30, 30);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 20, 20, false, 1, 7, 1));
  const LONG_PTR proc = GetWindowLongPtrW(canvas.hwnd(), GWLP_WNDPROC);
  HBITMAP bitmap = view.frameBitmap();
  EXPECT_FALSE(view.Attach(other.hwnd(), 30, 30, true, 1, 3, 1));
  EXPECT_EQ(view.probe().canvas, canvas.hwnd());
  EXPECT_EQ(view.frameWidth(), 20);
  EXPECT_EQ(view.frameBitmap(), bitmap);
  EXPECT_FALSE(view.probe().stretch);
  EXPECT_EQ(view.probe().interpolationMode, 7);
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
  EXPECT_EQ(view.probe().windowDC, nullptr);
  EXPECT_EQ(view.probe().frameDC, nullptr);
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
  EXPECT_EQ(view.probe().scaledDC, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(huge.hwnd(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(TestCanvas::OriginalProc()));
  EXPECT_TRUE(view.Attach(huge.hwnd(), 16, 16, false, 1, 7, 1));
}

// The view is declared outside the block so that it outlives the window. WM_NCDESTROY makes
// CanvasProc detach after forwarding the message, and the view can then take another canvas.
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
  EXPECT_TRUE(view.probe().stretch);
  EXPECT_EQ(view.probe().scaledBitmap, nullptr);
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 40, 20, false, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(40, 20, [](int x, int) { return x < 20 ? kRed : kBlue; })}}));
  view.SetStretch(true);
  EXPECT_EQ(view.probe().scaledWidth, 80);
  EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), 70, 30), kBlue), 8);
  EXPECT_LE(ColourDistance(CanvasPixel(canvas.hwnd(), 30, 30), kRed), 8);
  view.SetStretch(false);
  EXPECT_EQ(CanvasPixel(canvas.hwnd(), 30, 10), kBlue);
  EXPECT_TRUE(LockIsFree(view));
}

// One thread draws records while the window's own thread resizes and repaints, so both compete for
// the lock. A lost signal or a deadlock would leave the test hanging.
TEST_F(FrameViewTest, PlayThreadAndGuiThreadShareTheView) {
  TestCanvas canvas(120, 80);
  FrameView view;
  ASSERT_TRUE(view.Attach(canvas.hwnd(), 60, 40, true, 1, 7, 1));
  view.ShowFrame(MakeRecord({{0, 0, RawPayload(60, 40, Gradient)}}));
  std::vector<Bytes> deltas;
  for (int i = 0; i < 40; ++i) {
    const std::uint32_t c = 0x010203u * static_cast<std::uint32_t>(i + 1);
    // Left edges stay below 50 and top edges below 30, so each 10 x 10 square lies wholly inside
    // the 60 x 40 frame.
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
    // Widths run from 100 to 140 and heights from 60 to 80, so successive sizes differ and each
    // resize rebuilds the scaled bitmap.
    canvas.Resize(100 + (size % 5) * 10, 60 + (size % 3) * 10);
    canvas.Repaint();
    ++size;
  }
  // The frame may be read without the lock once the drawing thread has ended.
  play.join();
  PumpMessages();
  EXPECT_TRUE(LockIsFree(view));
  const Bytes& last = deltas.back();
  (void)last;
  const std::uint32_t lastColour = 0x010203u * 40;
  // The last square is drawn after all others and resizing never alters the frame, so its corner
  // at (23,27) must hold 0x285078 however the threads interleaved.
  EXPECT_EQ(Frame(view, (39 * 7) % 50, (39 * 3) % 30), lastColour);
}

// Wraps data as a PNG chunk: length, four-letter type, data and checksum, with numbers stored high
// byte first. An empty IEND comes to 12 bytes.
Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk(type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  Bytes out;
  // The length counts the data alone, without the type or the checksum.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(data.size() >> s));
  out.insert(out.end(), chunk.begin(), chunk.end());
  // The checksum covers type and data but not the length, which is why those two are joined first.
  // It must be right, or decoders would reject the chunk before reaching the damage a test
  // intends.
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
  return out;
}

}  // namespace
}  // namespace korv
