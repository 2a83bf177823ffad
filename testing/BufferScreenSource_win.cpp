/*
 * Serves screen reads from an in-memory picture by GDI blits, counting opens and area reads so
 * that a test can check which way it was read. Each read ends in GdiFlush, since GDI may batch
 * blits and the target's bits could otherwise be looked at too early.
 */
#include "testing/BufferScreenSource_win.h"

namespace korv::test {

BufferScreenSource::BufferScreenSource(int width, int height)
    : picture_(DibSection::Make(width, height, 32, DibSection::Rows::TopDown)) {}

void BufferScreenSource::Fill(const RECT& r, std::uint32_t rgb) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) At(x, y) = rgb;
}

bool BufferScreenSource::Open(std::int32_t) {
  ++opens_;
  return static_cast<bool>(picture_);
}

void BufferScreenSource::ReadArea(const DibSection& to, int x, int y, int sx, int sy, int w, int h) {
  ++areaReads_;
  BitBlt(to.dc(), x, y, w, h, picture_.dc(), sx, sy, SRCCOPY);
  GdiFlush();
}

// The hook runs after the flush, so what it paints shows only in later reads.
void BufferScreenSource::ReadAreaInBands(const DibSection& to, int x, int y, int sx, int sy, int w, int h) {
  ++bandedReads_;
  BitBlt(to.dc(), x, y, w, h, picture_.dc(), sx, sy, SRCCOPY);
  GdiFlush();
  if (afterBandedRead) afterBandedRead();
}

void BufferScreenSource::ReadRows(const DibSection& to, int rowOffset, int phase, int step) {
  // With height 10, phase 1 and step 4 this copies rows 1, 5 and 9; a step of 0 would never end.
  for (int y = phase; y < height(); y += step) BitBlt(to.dc(), 0, rowOffset + y, width(), 1, picture_.dc(), 0, y, SRCCOPY);
  GdiFlush();
}

}  // namespace korv::test
