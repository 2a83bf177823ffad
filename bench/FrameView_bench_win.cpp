// ShowFrame cost per record: full-screen key frames and typing-sized deltas
// in the three payload kinds, 1:1 and stretched; the rebuild of the scaled
// picture after a resize; and how close the scaled picture is to GDI+'s
// high-quality bicubic rescale of the whole frame.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "format/BitmapHeader.h"
#include "framework/DibSection_win.h"
#include "framework/GdiPlusApi_win.h"
#include "view/FrameView_win.h"
#include "view/GdiPlusObject_win.h"
#include "testing/GdiPlusPayload_win.h"
#include "testing/MessagePump_win.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/TestCanvas_win.h"

using namespace korv;
using namespace korv::test;

namespace {

// Measures how long a view takes to show records, to rescale after a resize, and how near its
// scaled picture comes to that of GDI+. The pictures are functions of the pixel position, packed
// as PNG, JPEG or raw payloads into key frames and small deltas. Every record is shown first in a
// view of the frame's own size and then in a stretched one, and the stretched view goes on to
// serve the resize and quality measurements.
constexpr int kW = 1920, kH = 1080;

// Keeps no state, so a given position always yields the same value and the pictures are the same
// in every run.
std::uint32_t Hash(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  return h * 0x5bd1e995u;
}

// Something like a desktop: a gradient, flat windows and lines of "text".
std::uint32_t Desktop(int x, int y) {
  const bool window = x > 200 && x < 1400 && y > 100 && y < 900;
  const bool textLine = window && (y % 22) < 14 && (x % 400) < 360;
  // Halving the coordinates makes dots of 2 x 2 pixels, and testing two bits darkens about one in
  // four.
  if (textLine && (Hash(x / 2, y / 2) & 3) == 0) return 0x202020;
  if (window) return y < 130 ? 0x3060A0 : 0xF4F4F4;
  return static_cast<std::uint32_t>(((x * 255 / kW) << 16) | ((y * 255 / kH) << 8) | 0x80);
}

std::uint32_t Typed(int x, int y) { return (Hash(x + 7, y) & 3) == 0 ? 0x101010 : 0xF4F4F4; }
std::uint32_t Cursor(int x, int y) { return (x + y) % 9 < 2 ? 0x000000 : 0xFFFFFF; }

double Now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// Full frames run 10 times and typing deltas 300 times, as a short operation needs more repeats
// for a steady mean.
struct Case {
  const char* name;
  Bytes record;
  int runs;
};

// Returns a mean, not a median. Messages are pumped before the clock starts and after it stops, so
// whatever waits in the queue is not counted.
double MsPerRecord(FrameView& view, const Case& c) {
  view.ShowFrame(c.record);  // warm-up: codecs loaded, bitmaps touched
  PumpMessages();
  const double start = Now();
  for (int i = 0; i < c.runs; ++i) view.ShowFrame(c.record);
  const double ms = (Now() - start) / c.runs;
  PumpMessages();
  return ms;
}

// The frame exported and drawn by GDI+ into a w x h section with
// interpolation mode 7; PSNR of the view's scaled bitmap against it.
double PsnrAgainstGdiPlus(FrameView& view, int w, int h) {
  const Bytes frame = view.ExportBitmap();
  // Uses 24 bits and bottom-up rows so that both pictures can be compared byte by byte at the same
  // offsets.
  const DibSection section = DibSection::Make(w, h, 24, DibSection::Rows::BottomUp);
  {
    // The inner block releases the graphics object before the section's bits are read.
    GdiPlusGraphics g;
    GdiPlusImage image;
    g.CreateFromDC(section.dc());
    g.SetInterpolationMode(7);
    image.LoadFromBytes(frame);
    g.DrawImageRect(image, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
  }
  // GDI may still hold batched drawing, so a flush is due before a DIB section's memory is read
  // directly.
  GdiFlush();
  const std::uint8_t* a = section.bits();
  // Borrowed from the view, so w and h must be the scaled size the probe reports, as main passes
  // them.
  const std::uint8_t* b = view.probe().scaledBits;
  // Rows are padded to four bytes: 1745 pixels take 5235 bytes and occupy 5236. The inner loop
  // stops at w * 3 and leaves the padding out.
  const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(w, 24));
  double squares = 0;
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w * 3; ++i) {
      const double d = a[y * rowBytes + i] - b[y * rowBytes + i];
      squares += d * d;
    }
  }
  // A mean squared error of 1 gives about 48.13 dB, and higher means closer; identical pictures
  // divide by zero and come out as infinity.
  return 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * w * h)));
}

}  // namespace

int main() {
  EnsureGdiPlus();
  const Bytes screen = BmpFile(kW, kH, Desktop);
  const Bytes typed = BmpFile(160, 20, Typed);
  const Bytes cursor = BmpFile(32, 32, Cursor);
  std::vector<Case> cases = {
      {"key frame PNG", MakeRecord({{0, 0, EncodePng(screen)}}), 10},
      {"key frame JPEG q30", MakeRecord({{0, 0, EncodeJpeg(screen, 30)}}), 10},
      {"key frame raw 24-bit", MakeRecord({{0, 0, RawPayload(kW, kH, Desktop)}}), 10},
      {"typing delta PNG", MakeRecord({{300, 400, EncodePng(typed)}, {460, 402, EncodePng(cursor)}}), 300},
      {"typing delta JPEG q30",
       MakeRecord({{300, 400, EncodeJpeg(typed, 30)}, {460, 402, EncodeJpeg(cursor, 30)}}), 300},
      {"typing delta raw 24-bit", MakeRecord({{300, 400, RawPayload(160, 20, Typed)}, {460, 402, RawPayload(32, 32, Cursor)}}),
       300},
  };
  std::printf("%-26s %10s %12s %14s\n", "record", "bytes", "1:1 ms", "stretch ms");
  TestCanvas full(kW, kH);
  // Kept until the stretched run, because both times go on one table row; the index ties them to
  // their case.
  std::vector<double> oneToOne;
  {
    FrameView view;
    if (!view.Attach(full.hwnd(), kW, kH, false, 1, 7, 1)) return 1;
    for (const Case& c : cases) oneToOne.push_back(MsPerRecord(view, c));
    view.Detach();
  }
  TestCanvas scaled(1745, 973);
  FrameView view;
  if (!view.Attach(scaled.hwnd(), kW, kH, true, 1, 7, 1)) return 1;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const double ms = MsPerRecord(view, cases[i]);
    std::printf("%-26s %10zu %12.3f %14.3f\n", cases[i].name, cases[i].record.size(), oneToOne[i], ms);
  }
  // The deltas have painted over the frame, so the PNG key frame is shown again for the two
  // measurements below.
  view.ShowFrame(cases[0].record);
  constexpr int kRebuilds = 10;
  const double start = Now();
  // The canvas starts 1745 wide and the first step makes it 1744, so every call really changes the
  // size. The even count leaves it at 1745 again.
  for (int i = 0; i < kRebuilds; ++i) scaled.Resize(i % 2 ? 1745 : 1744, 973);
  std::printf("rescale after a resize: %.3f ms\n", (Now() - start) / kRebuilds);
  std::printf("scaled picture against GDI+ interpolation mode 7: PSNR %.2f dB\n",
              PsnrAgainstGdiPlus(view, view.probe().scaledWidth, view.probe().scaledHeight));
  std::fflush(stdout);
  return 0;
}
