/*
 * Turns pixel functions into picture payloads, frame records and whole recordings, then runs such
 * a recording as a child process and works it through its windows. Pixels start as bottom-up
 * 24-bit rows, which go out raw or pass through GDI+ as a BMP to become PNG or JPEG.
 * WriteRecording joins the records with separators and hands the stream to BuildRecordingFile with
 * a trailer and the player image. Start has to come before WaitReady, and WaitReady before the
 * clicks, queries and pixel reads, because they use the window handles it stores. The destructor
 * ends the process before it deletes the recording.
 */
#include "player/tests/PlayerDriver_win.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "format/FrameRecordWriter.h"
#include "framework/GdiPlusApi_win.h"
#include "player/PlayerImage.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"

namespace korv::test {
namespace {

// Row y of the picture lands at height - 1 - y in the buffer: with height 3, the top row is stored
// last, at index 2. Pixels are written as blue, green, red, and the zero fill covers any padding
// in the row size.
Bytes Bottom24(int width, int height, const PixelFn& pixel) {
  const int row = DibRowBytes(width, 24);
  Bytes bits(static_cast<std::size_t>(row) * height, 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = bits.data() + static_cast<std::size_t>(height - 1 - y) * row;
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      p[3 * x] = static_cast<std::uint8_t>(c.b);
      p[3 * x + 1] = static_cast<std::uint8_t>(c.g);
      p[3 * x + 2] = static_cast<std::uint8_t>(c.r);
    }
  }
  return bits;
}

// A complete BMP file, for GDI+ to read before it encodes.
Bytes BmpFile(int width, int height, const PixelFn& pixel) {
  const Bytes bits = Bottom24(width, height, pixel);
  Bytes out = {'B', 'M'};
  // The 54 is the offset of the pixels in the file: 14 bytes of file header written here, then the
  // 40-byte info header.
  PutU32(out, static_cast<std::uint32_t>(54 + bits.size()));
  PutU32(out, 0);
  PutU32(out, 54);
  const Bytes info = MakeBitmapInfoHeader(24, width, height);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

void EnsureGdiPlus() {
  // A function-local static is initialised once, even with several callers, so GDI+ is started on
  // first use and not again.
  static bool started = [] {
    StartGdiPlus();
    return true;
  }();
  (void)started;
}

// Runs the BMP through a GDI+ decode and encode by way of two memory streams. The result stays
// empty when the image can't be read or saved.
Bytes Encode(int width, int height, const PixelFn& pixel, const wchar_t* clsidText) {
  EnsureGdiPlus();
  const GdiPlusApi& g = Gdip();
  const Bytes bmp = BmpFile(width, height, pixel);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bmp.size());
  std::memcpy(GlobalLock(mem), bmp.data(), bmp.size());
  GlobalUnlock(mem);
  IStream* in = nullptr;
  IStream* out = nullptr;
  // TRUE hands the memory block to the stream, so releasing the stream frees it and no GlobalFree
  // may follow.
  g.CreateStreamOnHGlobal(mem, TRUE, &in);
  g.CreateStreamOnHGlobal(nullptr, TRUE, &out);
  GpImage* image = nullptr;
  g.GdipCreateBitmapFromStream(in, &image);
  CLSID clsid{};
  g.CLSIDFromString(clsidText, &clsid);
  Bytes result;
  if (image && g.GdipSaveImageToStream(image, out, &clsid, nullptr) == kGpOk) {
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    // A move of zero from the current position reports where the encoder stopped writing, which is
    // the encoded length. The memory block itself can be larger than that.
    out->Seek(zero, STREAM_SEEK_CUR, &end);
    HGLOBAL h = nullptr;
    g.GetHGlobalFromStream(out, &h);
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h));
    result.assign(p, p + end.QuadPart);
    GlobalUnlock(h);
  }
  // The image goes first because GDI+ may read from its source stream for as long as the image
  // exists.
  if (image) g.GdipDisposeImage(image);
  if (in) in->Release();
  if (out) out->Release();
  return result;
}

// Carries the search terms into the EnumWindows callback through its LPARAM and the match back
// out.
struct FindData {
  DWORD pid;
  const wchar_t* cls;
  HWND found;
};

// Both the process and the class must match, so another player running at the same time isn't
// picked up. Returning FALSE stops the enumeration at the first hit.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lp) {
  auto* d = reinterpret_cast<FindData*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (pid == d->pid && wcscmp(name, d->cls) == 0) {
    d->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindTopLevel(DWORD pid, const wchar_t* cls) {
  FindData d{pid, cls, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&d));
  return d.found;
}

// Sends WM_GETTEXT itself because GetWindowTextW doesn't fetch the text of a control in another
// process. After five seconds, or when the window hangs, the zeroed buffer yields an empty string.
std::wstring Text(HWND hwnd) {
  wchar_t buf[512] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &got);
  return buf;
}

}  // namespace

PixelFn Solid(Rgb c) {
  return [c](int, int) { return c; };
}

Bytes RawPayload(int width, int height, const PixelFn& pixel) {
  const Bytes bits = Bottom24(width, height, pixel);
  Bytes out = MakeRawFileHeader(static_cast<std::uint32_t>(bits.size()), 24);
  const Bytes info = MakeBitmapInfoHeader(24, width, height);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

Bytes PngPayload(int width, int height, const PixelFn& pixel) {
  return Encode(width, height, pixel, L"{557CF406-1A04-11D3-9A73-0000F81EF32E}");
}

Bytes JpegPayload(int width, int height, const PixelFn& pixel) {
  return Encode(width, height, pixel, L"{557CF401-1A04-11D3-9A73-0000F81EF32E}");
}

// The writer is told the region count before any region, so exactly that many Append calls must
// follow. An empty list still yields what Start(0) and Finish produce.
Bytes MakeRecord(const std::vector<Region>& regions) {
  FrameRecordWriter w;
  w.Start(static_cast<std::int32_t>(regions.size()));
  for (const Region& r : regions) {
    w.Append(r.x, r.y, r.payload.data(), static_cast<std::int32_t>(r.payload.size()));
  }
  return w.Finish();
}

// The process id in the name keeps test runs at the same time apart. The removal takes an error
// code, so a leftover that is missing or locked doesn't throw.
std::filesystem::path TempExe(const std::wstring& name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::filesystem::path p = std::filesystem::path(dir) / L"korv-player-tests";
  std::filesystem::create_directories(p);
  p /= name + L"-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  std::error_code ec;
  std::filesystem::remove(p, ec);
  return p;
}

bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// A separator follows each frame, the last one too, so three frames give three separators and an
// empty frame adds nothing but its separator. The stream is written to the final path first, and
// BuildRecordingFile then works on that same path.
bool WriteRecording(const std::filesystem::path& path, const RecordingSpec& layout) {
  Bytes stream;
  const std::string_view sep = FrameSeparator();
  for (const Bytes& f : layout.frames) {
    stream.insert(stream.end(), f.begin(), f.end());
    stream.insert(stream.end(), sep.begin(), sep.end());
  }
  if (!WriteBytes(path, stream)) return false;
  RecordingTrailer t;
  t.intervalMs = layout.intervalMs;
  t.playerTitle = layout.titleGbk;
  t.screenSizeText = std::to_string(layout.width) + std::string(sep) + std::to_string(layout.height);
  t.elapsedMs = layout.durationMs;
  t.keyFrame = layout.keyFrame;
  return BuildRecordingFile(path, PlayerImageBytes(), t);
}

// The condition is tested before the clock, so it runs at least once even with a timeout of zero.
// A slow condition can stretch the wait past the limit.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
}

// Asks the player to exit, gives it ten seconds, and terminates it only then. The file is removed
// last because Windows won't delete the image of a running process.
PlayerProcess::~PlayerProcess() {
  if (pi.hProcess) {
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
      if (main) PostMessageW(main, WM_COMMAND, player::kCmdExit, 0);
      if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  std::error_code ec;
  if (!exe.empty()) std::filesystem::remove(exe, ec);
}

bool PlayerProcess::Start(const std::filesystem::path& path) {
  exe = path;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // The quotes keep a path with spaces together as one argument. CreateProcessW may write to the
  // command line, so it gets a mutable buffer.
  std::wstring cmd = L"\"" + exe.wstring() + L"\"";
  return CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
}

// The two top-level windows are searched again on every try until both exist and the main one is
// visible. Their children are looked up once afterwards, and a missing one makes the result false.
bool PlayerProcess::WaitReady() {
  const bool ok = WaitFor([&] {
    main = FindTopLevel(pi.dwProcessId, player::kMainClass);
    control = FindTopLevel(pi.dwProcessId, player::kControlClass);
    return main && control && IsWindowVisible(main);
  });
  if (!ok) return false;
  toolbar = FindWindowExW(control, nullptr, TOOLBARCLASSNAMEW, nullptr);
  controlBar = GetDlgItem(control, player::kControlBarId);
  canvas = GetDlgItem(main, player::kCanvasId);
  return toolbar && controlBar && canvas;
}

LRESULT PlayerProcess::Query(player::Query q) const {
  // Preset to -1, which is what the caller gets when the player doesn't answer within five
  // seconds.
  DWORD_PTR r = static_cast<DWORD_PTR>(-1);
  SendMessageTimeoutW(main, player::kMsgQuery, static_cast<WPARAM>(q), 0, SMTO_ABORTIFHUNG, 5000, &r);
  return static_cast<LRESULT>(r);
}

// SendMessageW returns only after the player has handled the command, so a test can check the
// effect straight away.
void PlayerProcess::Menu(player::MenuCommand c) const { SendMessageW(main, WM_COMMAND, MAKEWPARAM(c, 0), 0); }

void PlayerProcess::Tool(player::ToolCommand c) const {
  SendMessageW(control, WM_COMMAND, MAKEWPARAM(c, BN_CLICKED), reinterpret_cast<LPARAM>(toolbar));
}

// TB_CHECKBUTTON changes the button without notifying its parent, so the command has to be sent
// separately, and after the flip, for the handler to find the new state.
void PlayerProcess::ClickCheckTool(player::ToolCommand c) const {
  SendMessageW(toolbar, TB_CHECKBUTTON, c, MAKELPARAM(ToolChecked(c) ? FALSE : TRUE, 0));
  Tool(c);
}

bool PlayerProcess::ToolChecked(player::ToolCommand c) const {
  return (SendMessageW(toolbar, TB_GETSTATE, c, 0) & TBSTATE_CHECKED) != 0;
}

std::wstring PlayerProcess::ToolText(player::ToolCommand c) const {
  // The toolbar writes into the caller's buffer, so the buffer must live in
  // the player's address space.
  constexpr SIZE_T kBytes = 256;
  void* remote = VirtualAllocEx(pi.hProcess, nullptr, kBytes, MEM_COMMIT, PAGE_READWRITE);
  if (!remote) return L"?";
  SendMessageW(toolbar, TB_GETBUTTONTEXTW, c, reinterpret_cast<LPARAM>(remote));
  wchar_t local[kBytes / sizeof(wchar_t)] = {};
  // Reads one character less than the local buffer holds, so its last element stays zero and the
  // text is terminated even if the label fills the rest.
  ReadProcessMemory(pi.hProcess, remote, local, kBytes - sizeof(wchar_t), nullptr);
  VirtualFreeEx(pi.hProcess, remote, 0, MEM_RELEASE);
  return local;
}

std::wstring PlayerProcess::ControlCaption() const { return Text(control); }
std::wstring PlayerProcess::MainCaption() const { return Text(main); }

int PlayerProcess::ControlProgress() const {
  return static_cast<int>(SendMessageW(controlBar, PBM_GETPOS, 0, 0));
}

// #32770 is the window class of system dialogs, message boxes among them. Waiting for visibility
// avoids reading a box that is still being set up.
std::wstring PlayerProcess::WaitMessageBoxText(DWORD timeoutMs) {
  HWND box = nullptr;
  WaitFor([&] { return (box = FindTopLevel(pi.dwProcessId, L"#32770")) != nullptr && IsWindowVisible(box); },
          timeoutMs);
  if (!box) return L"";
  // The text of a message box is the static control with id 0xFFFF.
  HWND text = GetDlgItem(box, 0xFFFF);
  return text ? Text(text) : L"";
}

void PlayerProcess::CloseMessageBoxes() {
  while (HWND box = FindTopLevel(pi.dwProcessId, L"#32770")) {
    SendMessageW(box, WM_COMMAND, IDOK, 0);
    // Waits for this box to go before looking for the next, or the same one would be found again.
    // A box that stays open ends the loop after five seconds.
    if (!WaitFor([&] { return !IsWindow(box); }, 5000)) break;
  }
}

// On a timeout the caller's code variable is left untouched.
bool PlayerProcess::WaitExit(DWORD timeoutMs, DWORD* code) {
  if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
  if (code) GetExitCodeProcess(pi.hProcess, code);
  return true;
}

// Scales a recording point to the canvas: with a frame 2400 wide on a canvas 1200 wide, rx 600
// lands 300 pixels from the left edge. It reads the screen, so a window lying over the canvas
// gives its own colour.
Rgb PlayerProcess::CanvasPixel(int frameWidth, int frameHeight, int rx, int ry) const {
  RECT r{};
  GetWindowRect(canvas, &r);
  const int x = r.left + static_cast<int>(static_cast<long long>(rx) * (r.right - r.left) / frameWidth);
  const int y = r.top + static_cast<int>(static_cast<long long>(ry) * (r.bottom - r.top) / frameHeight);
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

}  // namespace korv::test
