#pragma once
// Where the capture engine reads the screen from: the GDI screen
// (GdiScreenSource_win.h), or a picture a test paints. Reads go from device
// to device, since at most depths GDI's own conversion into the target's
// colour table is the read; the target is a DIB section of the depth the
// source was opened for, as wide as the screen.
#include <windows.h>

#include <cstdint>

#include "framework/DibSection_win.h"

namespace korv {

// BitBlt's CAPTUREBLT: layered windows are read too.
inline constexpr DWORD kCaptureBlt = 0x40000000;

struct ScreenCursor {
  HCURSOR handle = nullptr;  // none: no cursor is shown
  POINT position{0, 0};      // of the hot spot, in screen pixels
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;

  // Opens the screen for reads into sections of `bitDepth` bits per pixel;
  // false when there is none to read. The size holds until Close.
  virtual bool Open(std::int32_t bitDepth) = 0;
  virtual void Close() = 0;
  virtual std::int32_t width() const = 0;
  virtual std::int32_t height() const = 0;
  // Whether layered windows are read too (CAPTUREBLT).
  virtual void SetCaptureLayered(bool on) = 0;

  // Screen area (sx, sy, w, h) into `to` at (x, y), rows counted from the
  // top of `to`, as one moment of the screen. Done when it returns.
  virtual void ReadArea(const DibSection& to, int x, int y, int sx, int sy, int w, int h) = 0;
  // The same where a cheaper read may hold several moments (copies of a few
  // hundred kilobytes under Wine): for finding what changed, not for what
  // is sent.
  virtual void ReadAreaInBands(const DibSection& to, int x, int y, int sx, int sy, int w, int h) {
    ReadArea(to, x, y, sx, sy, w, h);
  }
  // The most rows `width` wide that one copy reads at no more cost per pixel
  // than copies in bands.
  virtual int CheapCopyRows(int width) const {
    (void)width;
    return height();
  }
  // Screen rows phase, phase + step, ... above height(): row y into row
  // y + rowOffset of `to`.
  virtual void ReadRows(const DibSection& to, int rowOffset, int phase, int step) = 0;
  virtual ScreenCursor ReadCursor() = 0;
};

}  // namespace korv
