#pragma once
// The screen as GDI reads it from the desktop window's DC. At 16 and 24 bits
// the pixels come as 32 bits and are converted here (GDI's own conversion
// costs more under Wine than the copy); other depths, or with
// Conversion::Gdi, are GDI's conversion straight into the target.
#include <windows.h>

#include <cstdint>

#include "capture/ScreenSource_win.h"
#include "framework/DibSection_win.h"
#include "framework/Scoped_win.h"

namespace korv {

class GdiScreenSource : public ScreenSource {
 public:
  enum class Conversion { Own, Gdi };
  explicit GdiScreenSource(Conversion conversion = Conversion::Own) : conversion_(conversion) {}

  bool Open(std::int32_t bitDepth) override;
  void Close() override;
  std::int32_t width() const override { return width_; }
  std::int32_t height() const override { return height_; }
  void SetCaptureLayered(bool on) override;
  void ReadArea(const DibSection& to, int x, int y, int sx, int sy, int w, int h) override;
  void ReadAreaInBands(const DibSection& to, int x, int y, int sx, int sy, int w, int h) override;
  int CheapCopyRows(int width) const override;
  void ReadRows(const DibSection& to, int rowOffset, int phase, int step) override;
  ScreenCursor ReadCursor() override;

 private:
  // The 32-bit pictures (top-down) the screen is read into at 16 and 24
  // bits: a band of rows, and one of the screen's size; made when first
  // wanted. False when GDI converts.
  bool EnsureBand();
  bool EnsureWhole();

  Conversion conversion_;
  ScopedWindowDC screenDC_;  // of the desktop window
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t bitDepth_ = 0;
  DWORD rasterOp_ = SRCCOPY;
  DibSection band_;
  int bandRows_ = 0;
  DibSection whole_;
};

}  // namespace korv
