/*
 * Builds the windows and pictures that view tests work with, and reads pixels back for comparison.
 * TestCanvas creates child windows whose procedure tallies messages in one map shared by all
 * canvases. The picture makers ask a callback for each pixel and lay rows out through PutRows, and
 * Encode sends a finished BMP through GDI+ to get a compressed payload. Windows and tallies belong
 * to one thread, since nothing here locks and PumpMessages handles the calling thread's queue.
 */
#include "view/ViewTestSupport_win.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "format/FrameRecordWriter.h"
#include "framework/GdiPlusApi_win.h"

namespace korv::viewtest {
namespace {

std::map<HWND, std::map<UINT, int>>& Counts() {
  static std::map<HWND, std::map<UINT, int>> counts;
  return counts;
}

LRESULT CALLBACK CanvasOwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Counted before the default handling, so messages sent during CreateWindowExW are included. The
  // host uses this procedure too and has its own entry.
  Counts()[hwnd][message]++;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t kClass[] = L"KorvViewTestCanvas";

void RegisterCanvasClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = CanvasOwnProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  done = true;
}

// Loads the BMP through a memory stream and saves it into a second one with the given encoder. The
// result is empty when the bitmap cannot be loaded or saved.
Bytes Encode(const Bytes& bmpFile, const wchar_t* clsidText, const GpEncoderParameters* params) {
  EnsureGdiPlus();
  const GdiPlusApi& g = Gdip();
  HGLOBAL in = GlobalAlloc(GMEM_MOVEABLE, bmpFile.size());
  std::memcpy(GlobalLock(in), bmpFile.data(), bmpFile.size());
  GlobalUnlock(in);
  IStream* inStream = nullptr;
  // TRUE hands the block to the stream, which frees it on its last Release; it must not be freed
  // here as well.
  g.CreateStreamOnHGlobal(in, TRUE, &inStream);
  GpImage* bitmap = nullptr;
  g.GdipCreateBitmapFromStream(inStream, &bitmap);
  IStream* out = nullptr;
  g.CreateStreamOnHGlobal(nullptr, TRUE, &out);
  CLSID clsid{};
  g.CLSIDFromString(clsidText, &clsid);
  Bytes result;
  if (bitmap && g.GdipSaveImageToStream(bitmap, out, &clsid, params) == kGpOk) {
    STATSTG st{};
    // The length comes from the stream, because the memory block behind it can be larger than what
    // was written.
    out->Stat(&st, STATFLAG_NONAME);
    HGLOBAL block = nullptr;
    // The block still belongs to the stream, so it is copied out before the Release below.
    g.GetHGlobalFromStream(out, &block);
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(block));
    result.assign(p, p + st.cbSize.QuadPart);
    GlobalUnlock(block);
  }
  // The image goes before its input stream, since GDI+ may read from the stream for as long as the
  // image exists.
  if (bitmap) g.GdipDisposeImage(bitmap);
  out->Release();
  inStream->Release();
  return result;
}

// Writes rows bottom-up while px still gets y counted from the top, so the first row written is
// height - 1. Bytes past the last pixel stay 0 as padding.
void PutRows(Bytes& out, int bits, int width, int height, const std::function<std::uint32_t(int, int)>& px) {
  const int rowBytes = DibRowBytes(width, bits);
  for (int row = height - 1; row >= 0; --row) {
    Bytes line(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = px(x, row);
      if (bits >= 16) {
        // Low byte first: 0xRRGGBB at 24 bits is stored as blue, green, red.
        for (int b = 0; b < bits / 8; ++b) line[x * (bits / 8) + b] = static_cast<std::uint8_t>(v >> (8 * b));
      } else {
        // Small pixels fill a byte from its high bits down. At 4 bits, x = 1 gives bit 4 and shift
        // 0, the low half of byte 0; at 1 bit, x = 9 gives byte 1 and shift 6. The mask keeps an
        // oversized value from spilling into its neighbours.
        const int bit = x * bits;
        const int shift = 8 - bits - (bit % 8);
        line[bit / 8] |= static_cast<std::uint8_t>((v & ((1u << bits) - 1)) << shift);
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
}

}  // namespace

void EnsureGdiPlus() {
  static bool started = false;
  if (!started) StartGdiPlus();
  started = true;
}

void PumpMessages() {
  MSG msg;
  // PeekMessageW does not wait, so this returns once the queue is empty.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Canvases are children of one host window that lives as long as the process:
// destroying a top-level window under Wine without a window manager waits for
// the X server for two seconds.
HWND Host() {
  static HWND host = nullptr;
  if (!host) {
    RegisterCanvasClass();
    // A popup has no frame, so a canvas position inside the host is also its screen position.
    // WS_CLIPCHILDREN keeps the host's own painting off the canvases.
    host = CreateWindowExW(0, kClass, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    UpdateWindow(host);
    PumpMessages();
  }
  return host;
}

// The child has no border, so width and height are also its client size. The first paint is
// finished before the constructor returns.
TestCanvas::TestCanvas(int width, int height, int x, int y) {
  hwnd_ = CreateWindowExW(0, kClass, L"canvas", WS_CHILD | WS_VISIBLE, x, y, width, height, Host(), nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  UpdateWindow(hwnd_);
  PumpMessages();
}

TestCanvas::~TestCanvas() {
  DestroyWindow(hwnd_);
  // Erased after DestroyWindow, whose own messages still add to the tally. Windows may reuse a
  // handle, and a later canvas would otherwise inherit these counts.
  Counts().erase(hwnd_);
  PumpMessages();
}

// Looks up with find, so asking about an unseen message adds no entry.
int TestCanvas::Count(UINT message) const {
  auto it = Counts().find(hwnd_);
  if (it == Counts().end()) return 0;
  auto m = it->second.find(message);
  return m == it->second.end() ? 0 : m->second;
}

void TestCanvas::Resize(int width, int height) {
  // SWP_NOMOVE makes the two zeros meaningless: the position is kept.
  SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpMessages();
}

void TestCanvas::Repaint() {
  // FALSE asks for no background erase, so old pixels stay unless the window's procedure paints
  // over them.
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateWindow(hwnd_);
  PumpMessages();
}

WNDPROC TestCanvas::OriginalProc() { return CanvasOwnProc; }

// Copies one pixel into a 1 by 1 32-bit bitmap whose memory can be read directly. Stored as blue,
// green, red, it reads as 0xRRGGBB once the unused top byte is masked off.
std::uint32_t CanvasPixel(HWND canvas, int x, int y) {
  HDC dc = GetDC(canvas);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, 1, 1, dc, x, y, SRCCOPY);
  // GDI may batch drawing calls; without the flush the bits could be read before the copy has
  // happened.
  GdiFlush();
  const std::uint32_t v = *static_cast<std::uint32_t*>(bits) & 0xFFFFFF;
  // A bitmap cannot be deleted while selected into a device context, so the old one goes back
  // first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  ReleaseDC(canvas, dc);
  return v;
}

std::uint32_t FramePixel(const std::uint8_t* bits, int width, int height, int x, int y) {
  // Rows are stored bottom-up: with height 4, y = 0 is stored row 3.
  const std::uint8_t* p = bits + static_cast<std::size_t>(height - 1 - y) * DibRowBytes(width, 24) + x * 3;
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

Bytes Raw24(int width, int height, const ColourAt& colour) {
  const std::uint32_t image = static_cast<std::uint32_t>(DibRowBytes(width, 24) * height);
  Bytes out = MakeRawFileHeader(image, 24);
  const Bytes info = MakeBitmapInfoHeader(24, width, height);
  out.insert(out.end(), info.begin(), info.end());
  PutRows(out, 24, width, height, colour);
  return out;
}

// The same layout serves every depth, because PutRows packs values below 16 bits as indices and
// writes wider ones as whole bytes.
Bytes RawPixels(int bits, int width, int height, const IndexAt& value) { return RawIndexed(bits, width, height, value); }

Bytes RawIndexed(int bits, int width, int height, const IndexAt& index) {
  const std::uint32_t image = static_cast<std::uint32_t>(DibRowBytes(width, bits) * height);
  Bytes out = MakeRawFileHeader(image, bits);
  const Bytes info = MakeBitmapInfoHeader(static_cast<std::uint16_t>(bits), width, height);
  out.insert(out.end(), info.begin(), info.end());
  PutRows(out, bits, width, height, [&](int x, int y) { return static_cast<std::uint32_t>(index(x, y)); });
  return out;
}

Bytes Bmp24(int width, int height, const ColourAt& colour) {
  const std::uint32_t image = static_cast<std::uint32_t>(DibRowBytes(width, 24) * height);
  Bytes out{'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header. No colour table follows at 24
  // bits, so it is also the pixel offset; 16 image bytes make a file size of 70.
  PutU32(out, image + 54);
  PutU32(out, 0);
  PutU32(out, 54);
  const Bytes info = MakeBitmapInfoHeader(24, width, height);
  out.insert(out.end(), info.begin(), info.end());
  PutRows(out, 24, width, height, colour);
  return out;
}

Bytes EncodePng(const Bytes& bmpFile) { return Encode(bmpFile, L"{557CF406-1A04-11D3-9A73-0000F81EF32E}", nullptr); }

Bytes EncodeJpeg(const Bytes& bmpFile, long quality) {
  GpEncoderParameters params{};
  params.Count = 1;
  Gdip().CLSIDFromString(L"{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}", &params.Parameter[0].Guid);
  params.Parameter[0].NumberOfValues = 1;
  params.Parameter[0].Type = 4;  // EncoderParameterValueTypeLong
  // Points at this function's own parameter, which stays alive until Encode has returned.
  params.Parameter[0].Value = &quality;
  return Encode(bmpFile, L"{557CF401-1A04-11D3-9A73-0000F81EF32E}", &params);
}

Bytes MakeRecord(const std::vector<Region>& regions) {
  FrameRecordWriter w;
  // The region count is given up front, so all regions must be known before the first Append. They
  // are written in the order given.
  w.Start(static_cast<std::int32_t>(regions.size()));
  for (const Region& r : regions) {
    w.Append(r.x, r.y, r.payload.data(), static_cast<std::int32_t>(r.payload.size()));
  }
  return w.Finish();
}

int ColourDistance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    // Converted to int first, since an unsigned difference would wrap below zero. For 0x102030 and
    // 0x112733 the differences are 3, 7 and 1, so the result is 7.
    const int diff = std::abs(static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift)));
    if (diff > d) d = diff;
  }
  return d;
}

}  // namespace korv::viewtest
