#pragma once
// A screen that is a plain 32-bit picture the test paints, for the capture
// engine: reads are GDI's copies out of it, as from the screen when GDI
// converts, and the cursor is whatever the test sets.
#include <windows.h>

#include <cstdint>
#include <functional>

#include "capture/ScreenSource_win.h"
#include "framework/DibSection_win.h"

namespace korv::test {

class BufferScreenSource : public ScreenSource {
 public:
  BufferScreenSource(int width, int height);

  // Pixel (x, y) as 0x00RRGGBB; the picture is painted between frames.
  std::uint32_t& At(int x, int y) { return reinterpret_cast<std::uint32_t*>(picture_.Row(y))[x]; }
  std::uint32_t At(int x, int y) const { return reinterpret_cast<const std::uint32_t*>(picture_.Row(y))[x]; }
  void Fill(const RECT& r, std::uint32_t rgb);
  ScreenCursor cursor;  // none unless a test gives one
  int cheapRows = 0;    // CheapCopyRows; 0: the whole height
  // Called after each ReadAreaInBands: the screen changing while it is read.
  std::function<void()> afterBandedRead;
  int opens() const { return opens_; }
  // ReadArea calls so far: each is one moment of the picture; and
  // ReadAreaInBands calls.
  int areaReads() const { return areaReads_; }
  int bandedReads() const { return bandedReads_; }

  bool Open(std::int32_t bitDepth) override;
  void Close() override {}
  std::int32_t width() const override { return picture_.width(); }
  std::int32_t height() const override { return picture_.height(); }
  void SetCaptureLayered(bool) override {}
  void ReadArea(const DibSection& to, int x, int y, int sx, int sy, int w, int h) override;
  void ReadAreaInBands(const DibSection& to, int x, int y, int sx, int sy, int w, int h) override;
  void ReadRows(const DibSection& to, int rowOffset, int phase, int step) override;
  int CheapCopyRows(int) const override { return cheapRows > 0 ? cheapRows : height(); }
  ScreenCursor ReadCursor() override { return cursor; }

 private:
  DibSection picture_;
  int opens_ = 0;
  int areaReads_ = 0;
  int bandedReads_ = 0;
};

}  // namespace korv::test
