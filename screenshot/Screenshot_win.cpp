#include "screenshot/Screenshot_win.h"

#include <algorithm>
#include <filesystem>

#include "base/FileIo.h"
#include "framework/FileDialog_win.h"
#include "framework/GdiPlusEncoder_win.h"
#include "framework/PumpWait_win.h"
#include "framework/Scoped_win.h"

namespace korv {

namespace {

// The info block plus room for the largest colour table a query may write:
// with header size 44 the system puts the table at offset 44.
struct QueryInfo {
  // The bytes are read through BITMAPINFOHEADER, whose DWORD fields need 4-byte alignment. The
  // total is 44 + 1024 = 1068 bytes.
  alignas(4) std::uint8_t bytes[kScreenshotInfoSize + 256 * 4];
  BITMAPINFOHEADER& header() { return *reinterpret_cast<BITMAPINFOHEADER*>(bytes); }
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(bytes); }
};

// Puts the canvas back into the picture box at 0,0 however the save ends.
class CanvasHome {
 public:
  CanvasHome(HWND canvas, HWND pictureBox) : canvas_(canvas), pictureBox_(pictureBox) {}
  ~CanvasHome() {
    // The parent comes first, because SetWindowPos takes a child's position relative to its
    // parent. The zero size is ignored through SWP_NOSIZE.
    SetParent(canvas_, pictureBox_);
    SetWindowPos(canvas_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CanvasHome(const CanvasHome&) = delete;
  CanvasHome& operator=(const CanvasHome&) = delete;

 private:
  HWND canvas_;
  HWND pictureBox_;
};

}  // namespace

// Asks GetDIBits twice: without a buffer it fills in the bitmap's own format, which works because
// the bit count starts at 0; with a buffer it delivers the rows and any colour table.
Bytes BuildBmpFile(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm) || bm.bmHeight <= 0 || bm.bmWidth <= 0) return {};
  QueryInfo q{};
  q.header().biSize = kScreenshotInfoSize;
  ScopedMemoryDC dc(CreateCompatibleDC(nullptr));
  if (!dc) return {};
  Bytes file;
  const UINT rows = static_cast<UINT>(bm.bmHeight);
  if (GetDIBits(dc, bitmap, 0, rows, nullptr, q.info(), DIB_RGB_COLORS)) {
    const BITMAPINFOHEADER& h = q.header();
    // Rows are padded to 4 bytes: 16 pixels at 1 bit give (16 + 31) >> 5 = 1 unit, so 4 bytes; 320
    // at 24 bits give 960.
    const std::size_t stride = ((static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) >> 5) << 2;
    // A reported size smaller than the rows would let the query write past the buffer.
    const std::size_t needed = stride * rows;
    Bytes pixels(std::max<std::size_t>(h.biSizeImage, needed), 0);
    if (h.biSizeImage < needed) q.header().biSizeImage = static_cast<DWORD>(needed);
    // The first query may report bit fields for 16 or 32 bits; the rows are wanted as plain RGB.
    q.header().biCompression = BI_RGB;
    if (GetDIBits(dc, bitmap, 0, rows, pixels.data(), q.info(), DIB_RGB_COLORS)) {
      std::size_t infoSize = kScreenshotInfoSize;
      // A used count of 0 means a full table: at 1 bit that is 2 colours, so 44 + 8 = 52 bytes.
      // The cap of 256 keeps the size within QueryInfo.
      if (h.biBitCount <= 8) infoSize += 4u * (h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 256) : 1u << h.biBitCount);
      file = AssembleBmpFile(q.bytes, infoSize, pixels);
    }
  }
  return file;
}

Bytes CaptureWindowImage(HWND window) {
  if (!IsWindow(window)) return {};
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return {};
  ScopedWindowDC screen(nullptr);
  ScopedMemoryDC mem(CreateCompatibleDC(screen));
  // Made from the screen DC, since a new memory DC holds a monochrome bitmap and would give a
  // monochrome one.
  ScopedBitmap bitmap(CreateCompatibleBitmap(screen, w, h));
  Bytes out;
  if (mem && bitmap) {
    ScopedSelect selected(mem, bitmap);
    const BOOL printed = PrintWindow(window, mem, 0);
    // GDI batches drawing calls; this completes them before the bits are read.
    GdiFlush();
    // The DIB queries need the bitmap out of every device context.
    selected.reset();
    if (printed) out = BuildBmpFile(bitmap);
  }
  return out;
}

Bytes EncodeScreenshot(const Bytes& bmpFile, ScreenshotFormat format) {
  if (format == ScreenshotFormat::Bmp) return bmpFile;
  // Image decoders know the 40-byte header, not the 44-byte block.
  Bytes plain = WithPlainInfoHeader(bmpFile);
  if (plain.empty()) return {};
  Bytes out;
  EncodeBmpFile(plain.data(), plain.size(), format == ScreenshotFormat::Jpeg ? EncodedKind::Jpeg : EncodedKind::Png,
                kEncoderDefaultQuality, out);
  return out;
}

ScreenshotResult SaveScreenshot(HWND canvas, HWND pictureBox, const AskScreenshotPath& ask) {
  std::u16string path;
  try {
    if (!ask || !ask(ScreenshotDialogSetup{}, path) || path.empty()) return ScreenshotResult::Cancelled;
  } catch (...) {
    return ScreenshotResult::Cancelled;
  }

  Bytes bytes;
  {
    const int beyond = GetSystemMetrics(SM_CXSCREEN) + GetSystemMetrics(SM_CYSCREEN);
    CanvasHome home(canvas, pictureBox);
    try {
      SetWindowPos(canvas, nullptr, beyond, beyond, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SetParent(canvas, nullptr);
      // Lets the canvas see its new parent before it prints. Pending messages
      // run, so timers (live view, recording) may tick meanwhile.
      WaitPumpingMessages(nullptr, 5);
      bytes = CaptureWindowImage(canvas);
    } catch (...) {
      bytes.clear();
    }
  }
  if (bytes.empty()) return ScreenshotResult::NotRendered;

  try {
    const ScreenshotFormat format = ScreenshotFormatFor(path);
    if (format != ScreenshotFormat::Bmp) {
      Bytes encoded = EncodeScreenshot(bytes, format);
      if (!encoded.empty()) bytes.swap(encoded);
    }
    return WriteWholeFile(std::filesystem::path(path), bytes) ? ScreenshotResult::Saved : ScreenshotResult::WriteFailed;
  } catch (...) {
    return ScreenshotResult::WriteFailed;
  }
}

ScreenshotResult SaveScreenshot(HWND owner, HWND canvas, HWND pictureBox, FileDialog& dialog) {
  return SaveScreenshot(canvas, pictureBox, [&](const ScreenshotDialogSetup& setup, std::u16string& path) {
    dialog.filter.assign(setup.filter.begin(), setup.filter.end());
    dialog.defaultExt.assign(setup.defaultExtension.begin(), setup.defaultExtension.end());
    dialog.fileName.assign(setup.fileName.begin(), setup.fileName.end());
    // On a cancel `path` stays untouched and the false return ends the save.
    if (!dialog.ShowSave(owner)) return false;
    path.assign(dialog.path.begin(), dialog.path.end());
    return true;
  });
}

bool PaintCanvasFromFrame(HDC target, HDC frameDC, int width, int height, HANDLE lock) {
  // These checks come before the wait, so an early return never keeps the event taken.
  if (!target || !frameDC || width <= 0 || height <= 0) return false;
  if (lock) WaitForSingleObject(lock, INFINITE);
  const BOOL ok = BitBlt(target, 0, 0, width, height, frameDC, 0, 0, SRCCOPY);
  // The blit must be finished before the lock is given back, or the picture could change
  // underneath it.
  GdiFlush();
  // The wait reset the event, so it is set again even when the blit failed; otherwise the next
  // waiter would block forever.
  if (lock) SetEvent(lock);
  return ok != FALSE;
}

}  // namespace korv
