#include "capture/CaptureEngine_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/GdiScreenSource_win.h"
#include "capture/RegionEncoder.h"
#include "format/Palettes.h"
#include "framework/DibSection_win.h"
#include "framework/GdiPlusApi_win.h"
#include "format/Separators.h"
#include "format/FrameRecordReader.h"
#include "testing/BufferScreenSource_win.h"
#include "testing/MessagePump_win.h"
#include "testing/Rgb.h"
#include "testing/ScreenCapture_win.h"
#include "testing/ScreenPicture.h"
#include "testing/WinePath.h"
#include "testing/UserInput_win.h"

namespace korv {
namespace {

using test::ColourDistance;
using test::GrabScreen;
using test::PumpMessages;
using test::ScreenPixel;

// A 32-bit top-down memory picture with its own DC.
struct Canvas {
  int w = 0, h = 0;
  DibSection section;
  HDC dc = nullptr;
  const std::uint32_t* px = nullptr;
  Canvas(int width, int height)
      : w(width), h(height), section(DibSection::Make(width, height, 32, DibSection::Rows::TopDown)),
        dc(section.dc()), px(reinterpret_cast<const std::uint32_t*>(section.bits())) {}
  std::uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};

constexpr RECT kWindow{200, 150, 600, 450};

// A top-most window on the Xvfb screen in which the tests paint.
class TestWindow {
 public:
  TestWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KorvCaptureTest";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE,
                            kWindow.left, kWindow.top, kWindow.right - kWindow.left,
                            kWindow.bottom - kWindow.top, nullptr, nullptr, wc.hInstance, nullptr);
    PumpMessages();
    Fill(RECT{kWindow.left, kWindow.top, kWindow.right, kWindow.bottom}, RGB(0, 0, 255));
  }
  ~TestWindow() { DestroyWindow(hwnd_); PumpMessages(); }

  // Fills a rectangle given in screen pixels and waits until the screen
  // shows it.
  void Fill(RECT r, COLORREF colour) {
    HDC dc = GetDC(hwnd_);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT local{r.left - kWindow.left, r.top - kWindow.top, r.right - kWindow.left, r.bottom - kWindow.top};
    FillRect(dc, &local, brush);
    DeleteObject(brush);
    GdiFlush();
    ReleaseDC(hwnd_, dc);
    const std::uint32_t want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    for (int i = 0; i < 200; ++i) {
      PumpMessages();
      if (ScreenPixel(r.right - 1, r.bottom - 1) == want && ScreenPixel(r.left, r.top) == want) return;
      Sleep(10);
    }
    ADD_FAILURE() << "the screen did not show the painted rectangle";
  }

 private:
  HWND hwnd_ = nullptr;
};

class Environment : public ::testing::Environment {
 public:
  void SetUp() override { StartGdiPlus(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

bool IsMarkerOnly(const Bytes& b) {
  return b.size() == 9 && std::memcmp(b.data(), kFrameMarker, 9) == 0;
}

// Paints every region of a record onto `canvas`, in directory order.
void Decode(const Bytes& record, Canvas& canvas, std::vector<RECT>* regions = nullptr) {
  if (IsMarkerOnly(record)) return;
  ParsedRecord parsed = ParseFrameRecord(record.data(), record.size());
  ASSERT_TRUE(parsed.hasMarker);
  for (const RecordRegion& r : parsed.regions) {
    ASSERT_GT(r.payloadSize, 54u);
    int w = 0, h = 0;
    if (r.payload[0] == 'B' && r.payload[1] == 'M') {
      Bytes full = CompletePayload(r.payload, r.payloadSize);
      const auto* info = reinterpret_cast<const BITMAPINFO*>(full.data() + 14);
      const std::uint32_t off = LoadU32(full.data(), full.size(), 10);
      w = info->bmiHeader.biWidth;
      h = info->bmiHeader.biHeight;
      ASSERT_LE(off + static_cast<size_t>(DibRowBytes(w, info->bmiHeader.biBitCount)) * h, full.size());
      SetDIBitsToDevice(canvas.dc, r.x, r.y, w, h, 0, 0, 0, h, full.data() + off, info, DIB_RGB_COLORS);
    } else {
      const GdiPlusApi& g = Gdip();
      HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, r.payloadSize);
      std::memcpy(GlobalLock(mem), r.payload, r.payloadSize);
      GlobalUnlock(mem);
      IStream* stream = nullptr;
      ASSERT_TRUE(SUCCEEDED(g.CreateStreamOnHGlobal(mem, TRUE, &stream)));
      GpImage* image = nullptr;
      ASSERT_EQ(g.GdipLoadImageFromStream(stream, &image), kGpOk);
      UINT iw = 0, ih = 0;
      g.GdipGetImageWidth(image, &iw);
      g.GdipGetImageHeight(image, &ih);
      w = static_cast<int>(iw);
      h = static_cast<int>(ih);
      GpGraphics* graphics = nullptr;
      g.GdipCreateFromHDC(canvas.dc, &graphics);
      g.GdipSetInterpolationMode(graphics, 5);  // nearest neighbour
      g.GdipDrawImageRect(graphics, image, static_cast<float>(r.x), static_cast<float>(r.y),
                          static_cast<float>(w), static_cast<float>(h));
      g.GdipDeleteGraphics(graphics);
      g.GdipDisposeImage(image);
      stream->Release();
    }
    GdiFlush();
    if (regions) regions->push_back(RECT{r.x, r.y, r.x + w, r.y + h});
  }
}

bool Covers(const std::vector<RECT>& regions, const RECT& r) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      bool in = false;
      for (const RECT& q : regions) in = in || (x >= q.left && x < q.right && y >= q.top && y < q.bottom);
      if (!in) return false;
    }
  return true;
}

// What a test sets between frames: the sampling phase (-1: at random) and
// the cursor (none unless a test gives one).
struct Seams {
  std::int32_t phase = -1;
  ScreenCursor cursor;
};

CaptureEngine::Options With(Seams& seams) {
  CaptureEngine::Options o;
  o.phase = [&seams] { return seams.phase; };
  o.cursor = [&seams] { return seams.cursor; };
  return o;
}

TEST(CaptureEngine, SetupNormalisesItsArguments) {
  struct Case { int depth, step, quality, format; int wantDepth, wantStep; ULONG wantQuality; int wantFormat; } cases[] = {
      {0, 0, -1, 0, 8, 15, 30, 1},     {2, 31, 101, 4, 8, 15, 30, 1}, {12, 1, 0, 2, 8, 1, 0, 2},
      {1, 30, 100, 3, 1, 30, 100, 3},  {4, 5, 50, 1, 4, 5, 50, 1},    {16, 20, 30, 2, 16, 20, 30, 2},
      {24, 7, 7, 3, 24, 7, 7, 3},      {32, -3, 25, 1, 32, 15, 25, 1},
  };
  CaptureEngine e;
  for (const Case& c : cases) {
    ASSERT_TRUE(e.Setup(c.depth, c.step, c.step % 2 == 0, true, c.quality, c.format));
    const CaptureEngine::Settings i = e.settings();
    EXPECT_EQ(i.bitDepth, c.wantDepth);
    EXPECT_EQ(i.rowStep, c.wantStep);
    EXPECT_EQ(i.quality, c.wantQuality);
    EXPECT_EQ(i.imageFormat, c.wantFormat);
    EXPECT_EQ(i.rasterOp, c.step % 2 == 0 ? 0x40CC0020u : 0x00CC0020u);
    EXPECT_EQ(i.screenWidth, 1920);
    EXPECT_EQ(i.screenHeight, 1080);
    EXPECT_EQ(i.bytesPerColumn, 2 * c.wantDepth);
    EXPECT_EQ(i.captureStride, DibRowBytes(1920, c.wantDepth));
    EXPECT_EQ(i.bandBytes, c.wantStep * i.captureStride);
    EXPECT_FALSE(i.staging);  // composition is off under Wine
    EXPECT_EQ(i.palette256, Palette256());
    e.Release();
  }
}

TEST(CaptureEngine, SecondSetupFailsAndKeepsTheEngine) {
  CaptureEngine e;
  ASSERT_TRUE(e.Setup(24, 10, true, true, 30, 3));
  EXPECT_FALSE(e.Setup(8, 5, false, false, 10, 1));
  EXPECT_TRUE(e.ready());
  EXPECT_EQ(e.settings().bitDepth, 24);
  Bytes out;
  EXPECT_TRUE(e.CaptureKeyFrame(out));
  EXPECT_GT(out.size(), 21u);
}

TEST(CaptureEngine, ReleaseTwiceThenFramesFailUntilSetup) {
  CaptureEngine e;
  ASSERT_TRUE(e.Setup(16, 10, false, true, 30, 2));
  e.Release();
  e.Release();
  EXPECT_FALSE(e.ready());
  Bytes out{1, 2, 3};
  EXPECT_FALSE(e.CaptureKeyFrame(out));
  EXPECT_FALSE(e.CaptureDeltaFrame(out));
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
  ASSERT_TRUE(e.Setup(16, 10, false, true, 30, 2));  // the lock was left free
  EXPECT_TRUE(e.CaptureDeltaFrame(out));
  e.Destroy();
  EXPECT_FALSE(e.CaptureDeltaFrame(out));
}

TEST(CaptureEngine, KeyFrameIsOneScreenRegion) {
  TestWindow window;
  for (int format : {1, 2, 3}) {
    Seams seams;
    CaptureEngine e(With(seams));
    ASSERT_TRUE(e.Setup(24, 10, false, false, 30, format));
    Bytes key;
    ASSERT_TRUE(e.CaptureKeyFrame(key));
    ASSERT_GT(key.size(), 21u);
    EXPECT_EQ(LoadI32(key.data(), key.size(), 0), 0);
    EXPECT_EQ(LoadI32(key.data(), key.size(), 4), 0);
    EXPECT_EQ(LoadI32(key.data(), key.size(), 8), static_cast<int>(key.size()) - 21);
    EXPECT_EQ(std::memcmp(key.data() + 12, kFrameMarker, 9), 0);
    if (format == 3) {
      EXPECT_EQ(key.size(), 21u + 54u + static_cast<size_t>(DibRowBytes(1920, 24)) * 1080);
      EXPECT_EQ(key[21], 'B');
    }
    Canvas canvas(1920, 1080);
    std::vector<RECT> regions;
    Decode(key, canvas, &regions);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].right, 1920);
    EXPECT_EQ(regions[0].bottom, 1080);
    EXPECT_LE(ColourDistance(canvas.At(400, 300), 0x0000FF), format == 1 ? 24 : 0);
  }
}

TEST(CaptureEngine, StaticScreenGivesEmptyRecords) {
  TestWindow window;
  Seams seams;
  CaptureEngine e(With(seams));
  ASSERT_TRUE(e.Setup(16, 8, false, false, 30, 2));
  Bytes out;
  ASSERT_TRUE(e.CaptureKeyFrame(out));
  for (int phase = 0; phase <= 8; ++phase) {
    seams.phase = phase;
    ASSERT_TRUE(e.CaptureDeltaFrame(out));
    EXPECT_TRUE(IsMarkerOnly(out)) << "phase " << phase << ": " << out.size() << " bytes";
  }
  seams.phase = -1;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(e.CaptureDeltaFrame(out));
    EXPECT_TRUE(IsMarkerOnly(out));
  }
}

struct PaintCase { int format, depth, tolerance; };

std::string PaintCaseName(const ::testing::TestParamInfo<PaintCase>& info) {
  const char* kind = info.param.format == 1 ? "Jpeg" : info.param.format == 2 ? "Png" : "Raw";
  return kind + std::to_string(info.param.depth);
}

// The screen's pictures in the library encoder's PNG kinds (palette PNGs of
// 1, 2, 4 and 8 bits, RGB past 256 colours), read back by GDI+: every pixel
// as the screen has it.
TEST(CaptureEngine, PngKeyFramesOfFewAndManyColoursDecodeToTheScreen) {
  TestWindow window;
  for (int stripes : {1, 3, 14, 200, 400}) {
    SCOPED_TRACE(std::to_string(stripes) + " stripes");
    const int w = (kWindow.right - kWindow.left) / stripes;
    for (int i = 0; i < stripes; ++i) {
      const RECT r{kWindow.left + i * w, kWindow.top, kWindow.left + (i + 1) * w, kWindow.bottom};
      window.Fill(r, RGB(i % 256, 40 + i / 256, 255 - i % 7));
    }
    const test::ScreenPicture screen = GrabScreen();
    std::vector<std::uint32_t> colours = screen.pixels;
    std::sort(colours.begin(), colours.end());
    const std::size_t count = std::unique(colours.begin(), colours.end()) - colours.begin();
    const int bits = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;

    Seams seams;
    CaptureEngine e(With(seams));
    ASSERT_TRUE(e.Setup(24, 10, false, false, 30, 2));
    Bytes key;
    ASSERT_TRUE(e.CaptureKeyFrame(key));
    ASSERT_GT(key.size(), 21u + 26u);
    // IHDR's bit depth and colour type.
    EXPECT_EQ(key[21 + 24], count <= 256 ? bits : 8) << count << " colours";
    EXPECT_EQ(key[21 + 25], count <= 256 ? 3 : 2) << count << " colours";
    Canvas canvas(1920, 1080);
    Decode(key, canvas);
    int worst = 0;
    for (int y = 0; y < 1080; y += 3)
      for (int x = 0; x < 1920; ++x) worst = std::max(worst, ColourDistance(canvas.At(x, y), screen.At(x, y)));
    EXPECT_EQ(worst, 0);
  }
}

class PaintedRectangle : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PaintedRectangle, DeltaRegionsCoverItAndDecodeToTheScreen) {
  const PaintCase c = GetParam();
  TestWindow window;
  Seams seams;
  CaptureEngine e(With(seams));
  ASSERT_TRUE(e.Setup(c.depth, 10, false, false, 90, c.format));
  Bytes key;
  ASSERT_TRUE(e.CaptureKeyFrame(key));
  Canvas canvas(1920, 1080);
  Decode(key, canvas);

  // Bars of colours that every depth holds exactly (the 8-bit table has
  // them, and 5-5-5 keeps 0 and full intensity).
  const RECT painted{253, 201, 333, 263};
  const COLORREF bars[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 0)};
  for (int i = 0; i < 5; ++i) {
    // At 1 bit most colours fall on the background's black.
    const COLORREF colour = c.depth == 1 ? RGB(255, 255, 255) : bars[i];
    window.Fill(RECT{painted.left + 16 * i, painted.top, painted.left + 16 * (i + 1), painted.bottom}, colour);
  }

  std::vector<RECT> regions;
  for (int phase = 0; phase <= 10 && !Covers(regions, painted); phase += 3) {
    seams.phase = phase;
    Bytes delta;
    ASSERT_TRUE(e.CaptureDeltaFrame(delta));
    Decode(delta, canvas, &regions);
  }
  ASSERT_TRUE(Covers(regions, painted));
  for (const RECT& r : regions) {
    EXPECT_EQ(r.left % 16, 0);
    EXPECT_LE(r.right - r.left, 96);  // the painted columns and no more
  }

  const test::ScreenPicture screen = GrabScreen();
  int worst = 0;
  long long total = 0, count = 0;
  for (int y = painted.top; y < painted.bottom; ++y)
    for (int x = painted.left; x < painted.right; ++x) {
      const int d = ColourDistance(canvas.At(x, y), screen.At(x, y));
      worst = std::max(worst, d);
      total += d;
      ++count;
    }
  if (c.format == 1) {
    EXPECT_LE(total / count, c.tolerance) << "mean error";
  } else {
    EXPECT_LE(worst, c.tolerance);
  }
  EXPECT_EQ(e.metrics().fallbackEncodes, 0u) << "the libraries did not encode every region";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PaintedRectangle,
    ::testing::Values(PaintCase{1, 24, 24}, PaintCase{1, 8, 24}, PaintCase{1, 4, 24}, PaintCase{1, 16, 24},
                      PaintCase{1, 32, 24}, PaintCase{2, 1, 0}, PaintCase{2, 4, 0}, PaintCase{2, 8, 0},
                      PaintCase{2, 16, 8}, PaintCase{2, 24, 0}, PaintCase{2, 32, 0}, PaintCase{3, 1, 0},
                      PaintCase{3, 4, 0}, PaintCase{3, 8, 0}, PaintCase{3, 16, 8}, PaintCase{3, 24, 0},
                      PaintCase{3, 32, 0}),
    PaintCaseName);

TEST(CaptureEngine, AcceleratedPathMatchesTheDirectOne) {
  TestWindow window;
  Seams seams;
  CaptureEngine::Options composed = With(seams);
  composed.composition = true;
  CaptureEngine direct(With(seams)), fast(std::move(composed));
  ASSERT_TRUE(direct.Setup(24, 6, false, true, 30, 3));
  ASSERT_TRUE(fast.Setup(24, 6, false, true, 30, 3));
  ASSERT_TRUE(fast.settings().staging);
  EXPECT_FALSE(direct.settings().staging);
  Bytes a, b;
  ASSERT_TRUE(direct.CaptureKeyFrame(a));
  ASSERT_TRUE(fast.CaptureKeyFrame(b));
  EXPECT_EQ(fast.metrics().stagingCopies, 0u);

  window.Fill(RECT{300, 200, 340, 230}, RGB(255, 0, 255));
  window.Fill(RECT{500, 400, 520, 420}, RGB(0, 255, 255));
  for (int phase = 0; phase <= 6; phase += 2) {
    seams.phase = phase;
    ASSERT_TRUE(direct.CaptureDeltaFrame(a));
    ASSERT_TRUE(fast.CaptureDeltaFrame(b));
    EXPECT_EQ(fast.metrics().stagingCopies, static_cast<unsigned>(phase / 2 + 1));
    EXPECT_EQ(a, b) << "phase " << phase;
  }
  EXPECT_EQ(ParseFrameRecord(b.data(), b.size()).regions.size(), 0u);
  fast.Release();
  EXPECT_FALSE(fast.settings().staging);
}

TEST(CaptureEngine, CursorMoveAndShapeChange) {
  TestWindow window;
  Seams seams;
  CaptureEngine e(With(seams));
  ASSERT_TRUE(e.Setup(32, 10, false, false, 30, 3));
  Bytes out;
  ASSERT_TRUE(e.CaptureKeyFrame(out));
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(arrow, &info));
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  const int hx = static_cast<int>(info.xHotspot), hy = static_cast<int>(info.yHotspot);

  auto regionsOf = [](const Bytes& record) {
    Canvas canvas(1920, 1080);
    std::vector<RECT> regions;
    Decode(record, canvas, &regions);
    return regions;
  };
  auto box = [](int x, int y) { return RECT{x, y, x + 32, y + 32}; };
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };

  seams.cursor = ScreenCursor{arrow, POINT{300 + hx, 250 + hy}};
  ASSERT_TRUE(e.CaptureDeltaFrame(out));
  auto first = regionsOf(out);
  ASSERT_EQ(first.size(), 2u);  // the old place (0, 0) and the new cursor
  EXPECT_TRUE(same(first[0], box(0, 0)));
  EXPECT_TRUE(same(first[1], box(300, 250)));

  seams.cursor.position = POINT{420 + hx, 330 + hy};
  ASSERT_TRUE(e.CaptureDeltaFrame(out));
  auto moved = regionsOf(out);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_TRUE(same(moved[0], box(300, 250)));
  EXPECT_TRUE(same(moved[1], box(420, 330)));
  {
    // The old place is the plain window; the new one shows the cursor.
    Canvas canvas(1920, 1080);
    Decode(out, canvas);
    int oldDiff = 0, newDiff = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        oldDiff += canvas.At(300 + x, 250 + y) != 0x0000FF;
        newDiff += canvas.At(420 + x, 330 + y) != 0x0000FF;
      }
    EXPECT_EQ(oldDiff, 0);
    EXPECT_GT(newDiff, 10);
  }

  ASSERT_TRUE(e.CaptureDeltaFrame(out));
  EXPECT_TRUE(IsMarkerOnly(out));  // the reference image holds no cursor

  seams.cursor.handle = LoadCursorW(nullptr, IDC_CROSS);
  ICONINFO cross{};
  ASSERT_TRUE(GetIconInfo(seams.cursor.handle, &cross));
  DeleteObject(cross.hbmMask);
  if (cross.hbmColor) DeleteObject(cross.hbmColor);
  seams.cursor.position = POINT{420 + static_cast<int>(cross.xHotspot), 330 + static_cast<int>(cross.yHotspot)};
  ASSERT_TRUE(e.CaptureDeltaFrame(out));
  auto shape = regionsOf(out);
  ASSERT_EQ(shape.size(), 1u);
  EXPECT_TRUE(same(shape[0], box(420, 330)));

  seams.cursor.position = POINT{1950, 300};  // another monitor
  ASSERT_TRUE(e.CaptureDeltaFrame(out));
  auto gone = regionsOf(out);
  ASSERT_EQ(gone.size(), 1u);  // only the old place
  EXPECT_TRUE(same(gone[0], box(420, 330)));
}

TEST(CaptureEngine, RawPayloadWithASeparatorIsSentAsPng) {
  // An 8-bit capture surface as the engine keeps it: row 0 a spare, then the
  // reference image, then the sample area, bottom-up.
  constexpr int kW = 1920, kH = 1080;
  const int stride = DibRowBytes(kW, 8);
  std::vector<std::uint8_t> bits(static_cast<size_t>(stride) * (2 * kH + 1));
  const SurfaceView reference{bits.data(), kW, 2 * kH + 1, stride, 8};
  const std::string_view sep = FrameSeparator();
  // Screen row 5 of the reference image, pixels 40 to 53.
  std::uint8_t* row = bits.data() + static_cast<size_t>(2 * kH - 1 - 5) * stride;
  std::memcpy(row + 40, sep.data(), sep.size());

  struct Case { RECT r; bool png; } cases[] = {{{32, 0, 64, 10}, true}, {{64, 0, 96, 10}, false}, {{32, 6, 64, 10}, false}};
  for (const Case& c : cases) {
    FrameRecordWriter writer;
    writer.Start(1);
    AppendRegion(writer, reference, 1, ChangeRect{c.r.left, c.r.top, c.r.right, c.r.bottom}, kFormatRaw, 30,
                 LibraryEncoders());
    Bytes record = writer.Finish();
    ParsedRecord parsed = ParseFrameRecord(record.data(), record.size());
    ASSERT_EQ(parsed.regions.size(), 1u);
    const RecordRegion& region = parsed.regions[0];
    EXPECT_EQ(region.payload[0] == 0x89 && region.payload[1] == 'P', c.png) << c.r.left << "," << c.r.top;
    if (!c.png) {
      EXPECT_EQ(region.length, 32 * (c.r.bottom - c.r.top) + 54);
    }
    const std::string_view all(reinterpret_cast<const char*>(record.data()), record.size());
    EXPECT_EQ(all.find(sep), std::string_view::npos);
    if (c.png) {
      Canvas canvas(1920, 1080);
      Decode(record, canvas);
      const Bytes& table = Palette256();
      for (int k = 0; k < 14; ++k) {
        const std::uint8_t index = static_cast<std::uint8_t>(sep[k]);
        const std::uint32_t want = (table[4 * index + 2] << 16) | (table[4 * index + 1] << 8) | table[4 * index];
        EXPECT_EQ(canvas.At(40 + k, 5), want) << k;
      }
    }
  }
}

TEST(CaptureEngine, JpegQualityBounds) {
  TestWindow window;
  window.Fill(RECT{260, 200, 400, 300}, RGB(255, 255, 0));
  std::size_t sizes[2] = {};
  int n = 0;
  for (int quality : {0, 100}) {
    Seams seams;
    CaptureEngine e(With(seams));
    ASSERT_TRUE(e.Setup(24, 10, false, false, quality, 1));
    Bytes key;
    ASSERT_TRUE(e.CaptureKeyFrame(key));
    ASSERT_GT(key.size(), 23u);
    EXPECT_EQ(key[21], 0xFF);
    EXPECT_EQ(key[22], 0xD8);
    Canvas canvas(1920, 1080);
    Decode(key, canvas);
    EXPECT_LE(ColourDistance(canvas.At(330, 250), 0xFFFF00), quality == 0 ? 64 : 8);
    sizes[n++] = key.size();
  }
  // The library honours the quality (Wine's GDI+ encoder ignored it).
  EXPECT_LT(sizes[0], sizes[1]);
}

TEST(CaptureEngine, FailingLibraryCallsFallBackToGdiPlus) {
  TestWindow window;
  const RECT painted{320, 240, 400, 300};
  window.Fill(painted, RGB(255, 255, 0));
  for (int format : {1, 2}) {
    Seams seams;
    CaptureEngine::Options failing = With(seams);
    failing.encoders.jpeg = [](const PixelView&, std::int32_t, Bytes&) { return false; };
    failing.encoders.png = [](const PixelView&, Bytes&) { return false; };
    CaptureEngine e(std::move(failing));
    ASSERT_TRUE(e.Setup(24, 10, false, false, 90, format));
    Bytes key;
    ASSERT_TRUE(e.CaptureKeyFrame(key));
    EXPECT_EQ(e.metrics().fallbackEncodes, 1u);
    Canvas canvas(1920, 1080);
    Decode(key, canvas);
    EXPECT_LE(ColourDistance(canvas.At(360, 270), 0xFFFF00), format == 1 ? 24 : 0);

    // Queued frames are encoded on the engine's threads, GDI+ included.
    window.Fill(RECT{painted.left, painted.top, painted.left + 32, painted.bottom},
                format == 1 ? RGB(0, 255, 0) : RGB(255, 0, 255));
    std::vector<Bytes> records;
    for (int phase = 0; phase <= 10; phase += 5) {
      seams.phase = phase;
      ASSERT_TRUE(e.QueueDeltaFrame());
    }
    e.TakeQueuedFrames([&](const Bytes& record) { records.push_back(record); }, true);
    ASSERT_EQ(records.size(), 3u);
    for (const Bytes& r : records) Decode(r, canvas);
    EXPECT_GT(e.metrics().fallbackEncodes, 1u);
    EXPECT_LE(ColourDistance(canvas.At(330, 270), format == 1 ? 0x00FF00 : 0xFF00FF), format == 1 ? 24 : 0);
  }
}

// The whole screen read at once must give the records that reading it row by
// row gives, at every depth: the same bytes compared, the same bytes sent. And
// the screen read as 32-bit pixels and converted by the engine gives what
// GDI's own conversion to the depth gives.
TEST(CaptureEngine, WholeScreenReadGivesTheRecordsOfRowReads) {
  TestWindow window;
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  for (int depth : {1, 4, 8, 16, 24, 32}) {
    // The three engines see the same phases and cursor.
    Seams seams;
    seams.cursor.handle = arrow;
    auto reading = [&seams](ScreenRead read, GdiScreenSource::Conversion conversion) {
      CaptureEngine::Options o = With(seams);
      o.screenRead = read;
      o.screen = std::make_unique<GdiScreenSource>(conversion);
      return o;
    };
    CaptureEngine rows(reading(ScreenRead::Rows, GdiScreenSource::Conversion::Own));
    CaptureEngine whole(reading(ScreenRead::WholeScreen, GdiScreenSource::Conversion::Own));
    CaptureEngine gdi(reading(ScreenRead::Rows, GdiScreenSource::Conversion::Gdi));
    for (CaptureEngine* e : {&rows, &whole, &gdi}) ASSERT_TRUE(e->Setup(depth, 6, false, false, 30, 3));
    window.Fill(RECT{kWindow.left, kWindow.top, kWindow.right, kWindow.bottom}, RGB(0, 0, 255));
    // Every level of each channel, so that any other rounding shows.
    for (int i = 0; i < 256; ++i)
      window.Fill(RECT{kWindow.left + i, kWindow.top, kWindow.left + i + 1, kWindow.top + 40},
                  RGB(i, 255 - i, (i * 7) & 255));
    Bytes a, b, c;
    ASSERT_TRUE(rows.CaptureKeyFrame(a));
    ASSERT_TRUE(whole.CaptureKeyFrame(b));
    ASSERT_TRUE(gdi.CaptureKeyFrame(c));
    EXPECT_EQ(a, b) << depth << " bits, key frame";
    EXPECT_EQ(a, c) << depth << " bits, key frame, GDI's conversion";

    const COLORREF colours[] = {RGB(255, 0, 255), RGB(7, 130, 251), RGB(200, 101, 3)};
    std::size_t regions = 0;
    for (int step = 0; step < 3; ++step) {
      window.Fill(RECT{230 + 60 * step, 170 + 40 * step, 290 + 60 * step, 215 + 40 * step}, colours[step]);
      for (int phase = 0; phase <= 6; phase += 3) {
        seams.phase = phase;
        seams.cursor.position = POINT{250 + 37 * step + phase, 300 + 11 * phase};
        ASSERT_TRUE(rows.CaptureDeltaFrame(a));
        ASSERT_TRUE(whole.CaptureDeltaFrame(b));
        ASSERT_TRUE(gdi.CaptureDeltaFrame(c));
        EXPECT_EQ(a, b) << depth << " bits, change " << step << ", phase " << phase;
        EXPECT_EQ(a, c) << depth << " bits, change " << step << ", phase " << phase << ", GDI's conversion";
        regions += ParseFrameRecord(a.data(), a.size()).regions.size();
      }
    }
    EXPECT_GE(regions, 12u) << "too little was sent to compare";
    EXPECT_EQ(rows.metrics().stagingCopies, 0u);
    EXPECT_EQ(whole.metrics().stagingCopies, 9u);
  }
}

// Over a painted picture instead of the screen: the key frame and the delta
// frames decode to the picture exactly, read row by row or as a whole, and
// the cursor comes from the picture's source.
TEST(CaptureEngine, FramesOfAPaintedBufferDecodeToIt) {
  constexpr int kW = 640, kH = 480;
  const RECT painted{100, 90, 181, 130};
  for (int depth : {8, 16, 24, 32}) {
    for (ScreenRead read : {ScreenRead::Rows, ScreenRead::WholeScreen}) {
      SCOPED_TRACE(::testing::Message() << depth << " bits, " << (read == ScreenRead::Rows ? "rows" : "whole"));
      auto source = std::make_unique<test::BufferScreenSource>(kW, kH);
      test::BufferScreenSource& screen = *source;
      screen.Fill(RECT{0, 0, kW, kH}, 0x0000FF);
      Seams seams;
      CaptureEngine::Options o = With(seams);
      o.cursor = nullptr;  // the source's
      o.screen = std::move(source);
      o.screenRead = read;
      CaptureEngine e(std::move(o));
      ASSERT_TRUE(e.Setup(depth, 10, false, false, 30, 3));
      EXPECT_EQ(screen.opens(), 1);
      EXPECT_EQ(e.settings().screenWidth, kW);
      EXPECT_EQ(e.settings().screenHeight, kH);
      Bytes record;
      ASSERT_TRUE(e.CaptureKeyFrame(record));
      Canvas canvas(kW, kH);
      Decode(record, canvas);
      EXPECT_EQ(canvas.At(320, 240), 0x0000FFu);

      // Colours every depth holds exactly.
      const std::uint32_t bars[] = {0xFF0000, 0x00FF00, 0xFFFFFF, 0x000000, 0xFFFF00};
      for (int i = 0; i < 5; ++i)
        screen.Fill(RECT{painted.left + 16 * i, painted.top, painted.left + 16 * (i + 1), painted.bottom}, bars[i]);
      std::vector<RECT> regions;
      for (int phase = 0; phase <= 10 && !Covers(regions, painted); phase += 3) {
        seams.phase = phase;
        ASSERT_TRUE(e.CaptureDeltaFrame(record));
        Decode(record, canvas, &regions);
      }
      ASSERT_TRUE(Covers(regions, painted));
      int wrong = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) wrong += canvas.At(x, y) != screen.At(x, y);
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(e.metrics().stagingCopies > 0, read == ScreenRead::WholeScreen);

      HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
      ICONINFO icon{};
      ASSERT_TRUE(GetIconInfo(arrow, &icon));
      DeleteObject(icon.hbmMask);
      if (icon.hbmColor) DeleteObject(icon.hbmColor);
      screen.cursor = ScreenCursor{arrow, POINT{400, 300}};
      ASSERT_TRUE(e.CaptureDeltaFrame(record));
      const ParsedRecord parsed = ParseFrameRecord(record.data(), record.size());
      ASSERT_EQ(parsed.regions.size(), 2u);  // the old place (0, 0) and the new cursor
      EXPECT_EQ(parsed.regions[1].x, 400 - static_cast<int>(icon.xHotspot));
      EXPECT_EQ(parsed.regions[1].y, 300 - static_cast<int>(icon.yHotspot));
      e.Release();
    }
  }
}

// A change whose rows lie between the sampled rows, in other columns than
// the sampled row's, is sent whole in the frame that finds its band, and
// what is sent is one moment of the screen: the band read in one copy where
// that is cheap, else each region read again in one copy.
TEST(CaptureEngine, AChangedBandIsSentWholeFromOneCopy) {
  constexpr int kW = 640, kH = 480;
  struct Case { int depth, cheapRows; ScreenRead read; };
  std::vector<Case> cases;
  for (int depth : {16, 32})
    for (int cheapRows : {0, 8})
      for (ScreenRead read : {ScreenRead::Rows, ScreenRead::WholeScreen}) cases.push_back({depth, cheapRows, read});
  for (const auto& [depth, cheapRows, read] : cases) {
    SCOPED_TRACE(::testing::Message() << depth << " bits, " << (read == ScreenRead::Rows ? "rows" : "whole")
                                      << ", cheap copies of " << cheapRows << " rows");
    auto source = std::make_unique<test::BufferScreenSource>(kW, kH);
    test::BufferScreenSource& screen = *source;
    screen.cheapRows = cheapRows;
    screen.Fill(RECT{0, 0, kW, kH}, 0x0000FF);
    Seams seams;
    seams.phase = 0;
    CaptureEngine::Options o = With(seams);
    o.cursor = nullptr;
    o.screen = std::move(source);
    o.screenRead = read;
    CaptureEngine e(std::move(o));
    ASSERT_TRUE(e.Setup(depth, 10, false, false, 30, 3));
    Bytes record;
    ASSERT_TRUE(e.CaptureKeyFrame(record));
    Canvas canvas(kW, kH);
    Decode(record, canvas);

    screen.Fill(RECT{20, 100, 36, 101}, 0xFF0000);   // on the sampled row 100
    screen.Fill(RECT{300, 103, 331, 108}, 0x00FF00);  // below it, further right
    screen.Fill(RECT{500, 95, 521, 100}, 0xFFFFFF);   // above it, further still
    const int readsBefore = screen.areaReads();
    ASSERT_TRUE(e.CaptureDeltaFrame(record));
    EXPECT_EQ(ParseFrameRecord(record.data(), record.size()).regions.size(), 3u);
    // The band of rows 90 to 110, or the three regions.
    EXPECT_EQ(screen.areaReads() - readsBefore, cheapRows ? 3 : 1);
    // The whole screen or the band, to find the changes in.
    EXPECT_EQ(screen.bandedReads(), read == ScreenRead::WholeScreen || cheapRows ? 1 : 0);
    Decode(record, canvas);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) wrong += canvas.At(x, y) != screen.At(x, y);
    EXPECT_EQ(wrong, 0);
    e.Release();
  }
}

// A wide change is sent as one moment from the cheaper banded read when the
// screen held still while it was read, and from one copy of the whole
// screen when it changed meanwhile.
TEST(CaptureEngine, AWideChangeIsOneMomentOfTheScreen) {
  constexpr int kW = 640, kH = 480;
  for (bool changesWhileRead : {false, true}) {
    SCOPED_TRACE(changesWhileRead ? "changes while read" : "holds still");
    auto source = std::make_unique<test::BufferScreenSource>(kW, kH);
    test::BufferScreenSource& screen = *source;
    screen.cheapRows = 16;
    screen.Fill(RECT{0, 0, kW, kH}, 0x0000FF);
    Seams seams;
    seams.phase = 0;
    CaptureEngine::Options o = With(seams);
    o.cursor = nullptr;
    o.screen = std::move(source);
    CaptureEngine e(std::move(o));
    ASSERT_TRUE(e.Setup(16, 10, false, false, 30, 3));
    Bytes record;
    ASSERT_TRUE(e.CaptureKeyFrame(record));
    Canvas canvas(kW, kH);
    Decode(record, canvas);

    screen.Fill(RECT{0, 40, kW, 400}, 0x00FF00);
    int moves = 0;
    if (changesWhileRead) {
      screen.afterBandedRead = [&screen, &moves] {
        if (moves++ == 0) screen.Fill(RECT{0, 40, kW, 400}, 0xFF00FF);
      };
    }
    const int readsBefore = screen.areaReads();
    ASSERT_TRUE(e.CaptureDeltaFrame(record));
    EXPECT_EQ(screen.areaReads() - readsBefore, changesWhileRead ? 1 : 0);
    Decode(record, canvas);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) wrong += canvas.At(x, y) != screen.At(x, y);
    EXPECT_EQ(wrong, 0);
    e.Release();
  }
}

}  // namespace
}  // namespace korv

namespace korv {
namespace {

// A scripted pointer over a painted screen: where it is each frame and
// which buttons were pressed since the frame before.
struct PointerStep {
  POINT at;
  ButtonPresses pressed;
};

std::vector<PointerStep> PointerScript() {
  std::vector<PointerStep> steps;
  for (int i = 0; i < 10; ++i) steps.push_back(PointerStep{POINT{100 + 60 * i, 100 + 5 * i}, {}});
  steps[1].pressed.left = true;
  steps[3].pressed.right = true;
  return steps;
}

HCURSOR ArrowCursor() { return LoadCursorW(nullptr, IDC_ARROW); }

// The records of a key frame and one delta frame per step; the screen
// changes on the way.
std::vector<Bytes> RecordScript(int depth, std::optional<HighlightOptions> highlights) {
  constexpr int kW = 800, kH = 300;
  auto source = std::make_unique<test::BufferScreenSource>(kW, kH);
  test::BufferScreenSource& screen = *source;
  // A window face with a title bar and lines of text below the pointer's way.
  screen.Fill(RECT{0, 0, kW, kH}, 0xF0F0F0);
  screen.Fill(RECT{0, 0, kW, 28}, 0x3060C0);
  for (int line = 0; line < 4; ++line) screen.Fill(RECT{40, 180 + 20 * line, 40 + 90 * (line + 3), 188 + 20 * line}, 0x404040);
  const std::vector<PointerStep> script = PointerScript();
  std::size_t step = 0;
  CaptureEngine::Options o;
  o.screen = std::move(source);
  o.phase = [] { return 0; };
  o.cursor = [&] { return ScreenCursor{ArrowCursor(), script[step].at}; };
  o.buttons = [&] { return script[step].pressed; };
  auto e = std::make_unique<CaptureEngine>(std::move(o));
  std::vector<Bytes> records;
  if (!e->Setup(depth, 1, false, false, 30, 3)) return records;
  if (highlights) e->SetHighlights(*highlights);
  Bytes record;
  e->CaptureKeyFrame(record);
  records.push_back(record);
  for (step = 0; step < script.size(); ++step) {
    if (step == 4) screen.Fill(RECT{600, 180, 720, 240}, 0x20A040);
    e->CaptureDeltaFrame(record);
    records.push_back(record);
  }
  // The callbacks above point into this frame.
  e->Release();
  return records;
}

// With both highlights off the records are those of an engine that was never
// told of them, byte for byte.
TEST(CaptureHighlights, OffGivesTheRecordsOfAnEngineWithoutThem) {
  for (int depth : {8, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    const std::vector<Bytes> plain = RecordScript(depth, std::nullopt);
    const std::vector<Bytes> off = RecordScript(depth, HighlightOptions{});
    ASSERT_EQ(plain.size(), 11u);
    ASSERT_EQ(off.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(off[i] == plain[i]) << "record " << i;
  }
}

// With KORV_SHOTS_DIR set (a Unix folder), part of a composed frame as
// <name>.bmp, for the user documentation (scripts/screenshots).
void SavePicture(const Canvas& canvas, RECT part, const wchar_t* name) {
  const char* dir = std::getenv("KORV_SHOTS_DIR");
  if (!dir || !*dir) return;
  test::ScreenPicture p;
  p.width = part.right - part.left;
  p.height = part.bottom - part.top;
  for (int y = part.top; y < part.bottom; ++y)
    for (int x = part.left; x < part.right; ++x) p.pixels.push_back(canvas.At(x, y));
  test::WriteBmp(std::filesystem::path(test::WinePath(dir)) / (std::wstring(name) + L".bmp"), p);
}

int Red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
int Green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
int Blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }
// How far a mark stands out from the face under it.
int Strength(std::uint32_t mark, std::uint32_t face) {
  return std::abs(Red(mark) - Red(face)) + std::abs(Green(mark) - Green(face)) + std::abs(Blue(mark) - Blue(face));
}

// The composed frames show the pointer's ring where the pointer is and, for
// the frames after a press, a fading ring at it: red for the left button,
// blue for the right. Nothing is left where a ring was.
TEST(CaptureHighlights, FramesShowThePointerRingAndTheClickMarks) {
  const std::vector<PointerStep> script = PointerScript();
  for (int depth : {16, 24, 32}) {
    SCOPED_TRACE(depth);
    const std::vector<Bytes> records = RecordScript(depth, HighlightOptions{true, true});
    ASSERT_EQ(records.size(), script.size() + 1);
    Canvas canvas(800, 300);
    Decode(records[0], canvas);
    const std::uint32_t grey = canvas.At(799, 150);
    int lastLeft = 1000, lastRight = 1000;
    for (std::size_t i = 0; i < script.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "frame " << i);
      Decode(records[i + 1], canvas);
      // Left of the hot spot, where the arrow does not reach.
      const POINT at = script[i].at;
      const std::uint32_t ring = canvas.At(at.x - kPointerRingRadius, at.y);
      EXPECT_GT(Red(ring), 0xB0);
      EXPECT_GT(Green(ring), 0xA0);
      EXPECT_LT(Blue(ring), Blue(grey) - 0x60);
      if (i > 0) {
        const POINT before = script[i - 1].at;
        EXPECT_EQ(canvas.At(before.x - kPointerRingRadius, before.y), grey);
      }
      const POINT left = script[1].at, right = script[3].at;
      const std::uint32_t leftMark = canvas.At(left.x - kClickRingRadius, left.y);
      const std::uint32_t rightMark = canvas.At(right.x - kClickRingRadius, right.y);
      if (i >= 1 && i < 1 + kClickFrames) {
        EXPECT_GT(Red(leftMark) - Blue(leftMark), 0x10);
        EXPECT_LT(Strength(leftMark, grey), lastLeft);  // fading
        lastLeft = Strength(leftMark, grey);
      } else {
        EXPECT_EQ(leftMark, grey);
      }
      if (i >= 3 && i < 3 + kClickFrames) {
        EXPECT_GT(Blue(rightMark) - Red(rightMark), 0x10);
        EXPECT_LT(Strength(rightMark, grey), lastRight);
        lastRight = Strength(rightMark, grey);
      } else {
        EXPECT_EQ(rightMark, grey);
      }
      if (depth == 32 && i == 3) SavePicture(canvas, RECT{40, 30, 380, 170}, L"click-highlight");
    }
    // Away from the last pointer every pixel is what the frames without
    // highlights give.
    Canvas plain(800, 300);
    for (const Bytes& r : RecordScript(depth, std::nullopt)) Decode(r, plain);
    const POINT last = script.back().at;
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 800; ++x) {
        const bool nearPointer = std::abs(x - last.x) <= 40 && std::abs(y - last.y) <= 40;
        if (!nearPointer) wrong += canvas.At(x, y) != plain.At(x, y);
      }
    EXPECT_EQ(wrong, 0);
  }
}


// A press as the hand gives it, shorter than a frame interval, over a window
// of this process: the engine's own look at the buttons before the next
// frame still sees it.
void Press(int x, int y, bool right, DWORD holdMs) {
  const test::MousePress p = test::MousePressAt(x, y, right);
  test::Send(p.move);
  for (int i = 0; i < 10; ++i) {
    PumpMessages();
    Sleep(10);
  }
  test::Send(p.down);
  PumpMessages();
  Sleep(holdMs);
  test::Send(p.up);
  for (int i = 0; i < 10; ++i) {
    PumpMessages();
    Sleep(10);
  }
}

TEST(CaptureHighlights, A20MsPressBetweenFramesIsShown) {
  TestWindow window;
  auto source = std::make_unique<test::BufferScreenSource>(800, 600);
  source->Fill(RECT{0, 0, 800, 600}, 0x808080);
  ScreenCursor cursor;
  CaptureEngine::Options o;
  o.screen = std::move(source);
  o.phase = [] { return 0; };
  o.cursor = [&] { return cursor; };
  CaptureEngine e(std::move(o));
  ASSERT_TRUE(e.Setup(32, 1, false, false, 30, 3));
  e.SetHighlights(HighlightOptions{false, true});
  Canvas canvas(800, 600);
  Bytes record;
  ASSERT_TRUE(e.CaptureKeyFrame(record));
  Decode(record, canvas);
  ASSERT_TRUE(e.CaptureDeltaFrame(record));  // presses before now are not this test's
  Decode(record, canvas);
  const std::uint32_t grey = canvas.At(0, 0);
  struct Case { POINT at; bool right; } cases[] = {{{300, 250}, false}, {{450, 350}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right ? "right" : "left");
    cursor.position = c.at;
    Press(c.at.x, c.at.y, c.right, 20);
    ASSERT_TRUE(e.CaptureDeltaFrame(record));
    Decode(record, canvas);
    const std::uint32_t mark = canvas.At(c.at.x - kClickRingRadius, c.at.y);
    EXPECT_NE(mark, grey);
    if (c.right)
      EXPECT_GT(Blue(mark) - Red(mark), 0x40);
    else
      EXPECT_GT(Red(mark) - Blue(mark), 0x40);
  }
  e.Release();
}

}  // namespace
}  // namespace korv
