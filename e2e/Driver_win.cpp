/*
 * Lets a test process act on the desktop and on windows of other processes: it looks up windows,
 * reads their texts, sends keys and clicks, reads screen pixels and runs programs. Waiting goes
 * through WaitFor, which polls a condition and handles this thread's messages in between, so that
 * the windows made here, the key window and the colour probes, keep answering. Messages that carry
 * a pointer into a toolbar's process go through RemoteBuffer, while plain window text needs none.
 * Screen grabs become Picture objects of 0xRRGGBB pixels, top row first, which the BMP functions
 * store and load.
 */
#include "e2e/Driver_win.h"

#include <commctrl.h>

#include <cstdlib>
#include <fstream>

namespace korv::e2e {

// "/tmp/a" becomes "Z:\tmp\a", as Wine maps Z: to the Unix root by default. Each byte is widened
// by itself, so the path has to be ASCII.
std::wstring WinePath(const char* unixPath) {
  std::wstring p = L"Z:";
  for (const char* c = unixPath; *c; ++c) p += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return p;
}

namespace {

void PumpOnce() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// What MatchTopLevel looks for: a pid of 0 and an empty title or class match any window. The
// strings are borrowed for the length of one EnumWindows call.
struct Search {
  DWORD pid;
  const std::wstring* title;
  const std::wstring* cls;
  HWND found;
};

std::wstring ClassOf(HWND h) {
  wchar_t buf[128] = {};
  GetClassNameW(h, buf, 127);
  return buf;
}

// Returning FALSE ends the enumeration, so the first visible match wins. The title is compared
// last because TextOf sends a message that can wait seconds for a slow window.
BOOL CALLBACK MatchTopLevel(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if ((s->pid && pid != s->pid) || !IsWindowVisible(h)) return TRUE;
  if (!s->cls->empty() && ClassOf(h) != *s->cls) return TRUE;
  if (!s->title->empty() && TextOf(h) != *s->title) return TRUE;
  s->found = h;
  return FALSE;
}

struct ChildSearch {
  int id;
  HWND found;
};

BOOL CALLBACK MatchChild(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<ChildSearch*>(lp);
  if (GetDlgCtrlID(h) == s->id) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

// A block of memory in another process, for messages that write through a
// pointer.
class RemoteBuffer {
 public:
  // The process handle is borrowed and has to stay open until the destructor has freed the block.
  // A failed allocation leaves a null pointer, which Read and Write turn into false.
  RemoteBuffer(HANDLE process, SIZE_T size) : process_(process), size_(size) {
    ptr_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    // MEM_RELEASE demands a size of 0 and frees the whole allocation.
    if (ptr_) VirtualFreeEx(process_, ptr_, 0, MEM_RELEASE);
  }
  void* get() const { return ptr_; }
  bool Read(void* to, SIZE_T n) const { return ptr_ && ReadProcessMemory(process_, ptr_, to, n, nullptr); }
  bool Write(const void* from, SIZE_T n) const { return ptr_ && WriteProcessMemory(process_, ptr_, from, n, nullptr); }

 private:
  HANDLE process_;
  SIZE_T size_;
  void* ptr_ = nullptr;
};

}  // namespace

// The condition is tested before the clock, so it runs at least once even with a timeout of 0, and
// once more after the last sleep. Its own running time is not limited.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    PumpOnce();
    if (condition()) return true;
    if (GetTickCount64() > end) return false;
    // Wakes early for a message to this thread. Changes in other processes send none, hence the 10
    // ms limit on each sleep.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpFor(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  // The timeout lies a second beyond the condition's own end, so it is the condition that ends the
  // wait.
  WaitFor([end] { return GetTickCount64() >= end; }, ms + 1000);
}

HWND FindTopLevel(DWORD pid, const std::wstring& title, const std::wstring& cls) {
  Search s{pid, &title, &cls, nullptr};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitTopLevel(DWORD pid, const std::wstring& title, const std::wstring& cls, DWORD timeoutMs) {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindTopLevel(pid, title, cls)) != nullptr; }, timeoutMs);
  return found;
}

// EnumChildWindows also visits children of children, so the id may sit at any depth; the first
// match counts.
HWND FindDescendant(HWND parent, int id) {
  ChildSearch s{id, nullptr};
  EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// The system carries WM_GETTEXT across processes, so a local buffer will do. An empty result can
// mean no text, a hung window or a timeout.
std::wstring TextOf(HWND hwnd) {
  wchar_t buf[1024] = {};
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 1023, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &got))
    return L"";
  return buf;
}

std::wstring ToolbarButtonText(HANDLE process, HWND toolbar, int commandId) {
  constexpr SIZE_T kBytes = 512;
  RemoteBuffer remote(process, kBytes);
  if (!remote.get()) return L"?";
  DWORD_PTR r = 0;
  SendMessageTimeoutW(toolbar, TB_GETBUTTONTEXTW, commandId, reinterpret_cast<LPARAM>(remote.get()),
                      SMTO_ABORTIFHUNG, 5000, &r);
  wchar_t local[kBytes / sizeof(wchar_t)] = {};
  // Reads 510 of the 512 bytes, so the last of the 256 local characters stays zero and ends the
  // string.
  remote.Read(local, kBytes - sizeof(wchar_t));
  return local;
}

// `index` is the button's position, not its command id as in ToolbarButtonText.
bool ToolbarItemScreenRect(HANDLE process, HWND toolbar, int index, RECT& out) {
  RemoteBuffer remote(process, sizeof(RECT));
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutW(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote.get()),
                           SMTO_ABORTIFHUNG, 5000, &r) ||
      !r)
    return false;
  if (!remote.Read(&out, sizeof out)) return false;
  // A RECT is two POINTs in a row; both go from the toolbar's client area to the screen.
  MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&out), 2);
  return true;
}

static LRESULT CALLBACK SwallowKeys(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // F10 is the menu key: DefWindowProc would start a menu loop.
  if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR) return 0;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Created at the first call and kept from then on. It belongs to the thread of that call, and
// SetFocus works only on windows of the calling thread's queue, so PressUntil should stay on one
// thread.
static HWND KeyWindow() {
  static HWND hwnd = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SwallowKeys;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KorvE2EKeys";
    RegisterClassW(&wc);
    // Off the screen, so that no capture sees it.
    return CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"keys", WS_POPUP | WS_VISIBLE, -3000, -3000, 100,
                           100, nullptr, nullptr, wc.hInstance, nullptr);
  }();
  return hwnd;
}

// The key stays down while `done` is polled and is released on success and timeout alike, so that
// no key is left pressed for later steps.
bool PressUntil(WORD vk, const std::function<bool()>& done, DWORD timeoutMs) {
  HWND focus = KeyWindow();
  SetForegroundWindow(focus);
  SetFocus(focus);
  PumpFor(50);
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  SendInput(1, &in, sizeof in);
  const bool ok = WaitFor(done, timeoutMs);
  in.ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof in);
  PumpFor(50);
  return ok;
}

void ClickAt(int x, int y) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT in[3] = {};
  for (INPUT& i : in) {
    i.type = INPUT_MOUSE;
    // Absolute mouse coordinates divide the primary screen into 65536 steps, rounded here to the
    // nearest: x = 100 on a width of 1920 gives 6554560 / 1920 = 3413. The product fits an int for
    // x below 32768.
    i.mi.dx = (x * 65536 + w / 2) / w;
    i.mi.dy = (y * 65536 + h / 2) / h;
  }
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  // Without MOUSEEVENTF_MOVE the button events act where the first event left the cursor.
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in[0], sizeof(INPUT));
  PumpFor(100);
  SendInput(1, &in[1], sizeof(INPUT));
  PumpFor(80);
  SendInput(1, &in[2], sizeof(INPUT));
}

Picture GrabScreen() {
  Picture p;
  p.width = GetSystemMetrics(SM_CXSCREEN);
  p.height = GetSystemMetrics(SM_CYSCREEN);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.width;
  // A negative height makes the rows run top to bottom, the order of Picture.
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib) {
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, p.width, p.height, screen, 0, 0, SRCCOPY);
    // GDI may still hold the copy in its batch; it must be done before the bits are read directly.
    GdiFlush();
    SelectObject(mem, old);
    const auto* px = static_cast<const std::uint32_t*>(bits);
    p.pixels.assign(px, px + static_cast<std::size_t>(p.width) * p.height);
    // The fourth byte has no defined value after the copy; cleared, equal colours compare equal.
    for (std::uint32_t& v : p.pixels) v &= 0xFFFFFF;
    DeleteObject(dib);
  }
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return p;
}

bool WriteBmp(const std::filesystem::path& path, const Picture& p) {
  // Rows are padded to four bytes: a width of 5 has 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes for 15 of colour.
  const std::size_t row = ((static_cast<std::size_t>(p.width) * 24 + 31) / 32) * 4;
  std::vector<unsigned char> b(54 + row * p.height, 0);
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<std::uint32_t>(b.size()));
  // The pixels begin after the 14-byte file header and the 40-byte info header.
  put(10, 54);
  put(14, 40);
  put(18, static_cast<std::uint32_t>(p.width));
  put(22, static_cast<std::uint32_t>(p.height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < p.height; ++y) {
    // A positive height in the header means bottom row first, so row 0 goes last.
    unsigned char* d = b.data() + 54 + static_cast<std::size_t>(p.height - 1 - y) * row;
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t v = p.At(x, y);
      d[3 * x] = v & 0xFF;
      d[3 * x + 1] = (v >> 8) & 0xFF;
      d[3 * x + 2] = (v >> 16) & 0xFF;
    }
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

// Takes 24-bit files with the bottom row first; a top-down file has a negative height and is
// refused. `out` is left alone on false.
bool ReadBmp(const std::filesystem::path& path, Picture& out) {
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
  };
  const std::uint32_t offset = u32(10);
  const int w = static_cast<int>(u32(18)), h = static_cast<int>(u32(22));
  if (b[28] != 24 || w <= 0 || h <= 0) return false;
  const std::size_t row = ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4;
  // The loops below read without further checks, so the file must hold every row, padding
  // included.
  if (offset + row * h > b.size()) return false;
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = b.data() + offset + static_cast<std::size_t>(h - 1 - y) * row;
    for (int x = 0; x < w; ++x)
      out.pixels[static_cast<std::size_t>(y) * w + x] = p[3 * x] | p[3 * x + 1] << 8 | p[3 * x + 2] << 16;
  }
  return true;
}

// A COLORREF has red in its low byte, the reverse of Picture's pixels. Outside the screen GetPixel
// gives CLR_INVALID.
COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

ColourProbe::ColourProbe(int x, int y, int size, COLORREF colour) : colour_(colour) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KorvE2EProbe";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"KorvE2EProbe", L"", WS_POPUP, x,
                          y, size, size, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Stored before the window is shown, so the first paint finds its colour. The window keeps this
  // address, so the object must stay where it is.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd_);
}

ColourProbe::~ColourProbe() {
  if (hwnd_) DestroyWindow(hwnd_);
}

// UpdateWindow paints before it returns and GdiFlush sends the batched fill on, so a screen read
// after Set does not race a pending paint.
void ColourProbe::Set(COLORREF colour) {
  colour_ = colour;
  InvalidateRect(hwnd_, nullptr, TRUE);
  UpdateWindow(hwnd_);
  GdiFlush();
}

LRESULT CALLBACK ColourProbe::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    auto* self = reinterpret_cast<ColourProbe*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH br = CreateSolidBrush(self ? self->colour_ : RGB(0, 0, 0));
    FillRect(dc, &rc, br);
    DeleteObject(br);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Claims the erasing as done, so no other colour shows between the old fill and the new.
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Each channel is compared by itself and the limit is inclusive: 10 and 12 are near at a tolerance
// of 2.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

std::string Describe(COLORREF c) {
  return "(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
         std::to_string(GetBValue(c)) + ")";
}

bool Process::Start(const std::wstring& exe, const std::wstring& args) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Only the program's path is quoted; `args` goes in as given. CreateProcessW may write to the
  // command line, so it needs this modifiable string.
  std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
  return CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
}

// An adopted process is treated like a started one: the destructor ends it if it still runs.
bool Process::Adopt(DWORD pid) {
  pi.hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  pi.dwProcessId = pid;
  return pi.hProcess != nullptr;
}

bool Process::WaitExit(DWORD timeoutMs, DWORD* code) const {
  if (!pi.hProcess) return false;
  // Polls with a zero wait inside WaitFor, as blocking on the handle would stop this thread's
  // messages. `code` is written only when the process has ended.
  bool ended = WaitFor([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs);
  if (ended && code) GetExitCodeProcess(pi.hProcess, code);
  return ended;
}

Process::~Process() {
  if (pi.hProcess) {
    // A process still running is ended with exit code 99, so none outlives its Process object by
    // design of this check.
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
  }
  if (pi.hThread) CloseHandle(pi.hThread);
}

}  // namespace korv::e2e
