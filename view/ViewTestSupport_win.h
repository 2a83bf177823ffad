#pragma once
// Helpers shared by the view's Wine tests and its benchmark: canvas windows,
// payloads of the three kinds and records.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "base/Bytes.h"

namespace korv::viewtest {

// StartGdiPlus once per process.
void EnsureGdiPlus();

// Runs every pending message of this thread.
void PumpMessages();

// A child window (of a screen-sized host at 0, 0) whose own procedure counts
// messages and paints its background white.
class TestCanvas {
 public:
  TestCanvas(int width, int height, int x = 0, int y = 0);
  ~TestCanvas();
  TestCanvas(const TestCanvas&) = delete;
  TestCanvas& operator=(const TestCanvas&) = delete;
  HWND hwnd() const { return hwnd_; }
  int Count(UINT message) const;
  void Resize(int width, int height);
  // Invalidates the whole canvas and lets it paint.
  void Repaint();
  static WNDPROC OriginalProc();

 private:
  HWND hwnd_ = nullptr;
};

// What the canvas shows: 0xRRGGBB per pixel.
std::uint32_t CanvasPixel(HWND canvas, int x, int y);
// A 24-bit bottom-up frame's pixel as 0xRRGGBB.
std::uint32_t FramePixel(const std::uint8_t* bits, int width, int height, int x, int y);

using ColourAt = std::function<std::uint32_t(int x, int y)>;  // y from the top
using IndexAt = std::function<int(int x, int y)>;

// Raw (kind 3) payloads: file header, info header, rows bottom-up, no table.
Bytes Raw24(int width, int height, const ColourAt& colour);
Bytes RawIndexed(int bits, int width, int height, const IndexAt& index);
// Raw payload of any depth from stored pixel values (5-5-5 at 16 bits,
// 0x00RRGGBB at 32).
Bytes RawPixels(int bits, int width, int height, const IndexAt& value);
// A complete 24-bit BMP file, and the same picture encoded by GDI+.
Bytes Bmp24(int width, int height, const ColourAt& colour);
Bytes EncodePng(const Bytes& bmpFile);
Bytes EncodeJpeg(const Bytes& bmpFile, long quality);

struct Region {
  std::int32_t x;
  std::int32_t y;
  Bytes payload;
};
Bytes MakeRecord(const std::vector<Region>& regions);

inline std::uint32_t Channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFF; }
// Largest per-channel difference.
int ColourDistance(std::uint32_t a, std::uint32_t b);

}  // namespace korv::viewtest
