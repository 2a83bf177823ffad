#pragma once
// Driving other Win32 processes from outside, as a user would: finding
// their windows, reading their controls, keys and clicks through SendInput,
// and pictures of the screen.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korv::e2e {

// A Unix path as Wine's Z: drive sees it.
std::wstring WinePath(const char* unixPath);

// Lets this thread's messages run until `condition` holds or `timeoutMs`
// passes (a guard against hangs, not a measurement).
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 20000);
// Lets messages run for `ms`.
void PumpFor(DWORD ms);

// A visible top-level window of `pid` (0: any process) with that title
// (empty: any) and class (empty: any).
HWND FindTopLevel(DWORD pid, const std::wstring& title, const std::wstring& cls = L"");
HWND WaitTopLevel(DWORD pid, const std::wstring& title, const std::wstring& cls = L"", DWORD timeoutMs = 20000);
// A descendant with that control id.
HWND FindDescendant(HWND parent, int id);

// WM_GETTEXT, which is marshalled across processes (GetWindowText is not
// for controls of another process).
std::wstring TextOf(HWND hwnd);

// Toolbar queries whose answer needs memory in the toolbar's process.
std::wstring ToolbarButtonText(HANDLE process, HWND toolbar, int commandId);
bool ToolbarItemScreenRect(HANDLE process, HWND toolbar, int index, RECT& out);

// Holds the key down (SendInput) until `done` or `timeoutMs`; true when `done`
// came. Wine updates the key state that GetAsyncKeyState reads only for input
// a window takes, so the key goes to a focused window of our own.
bool PressUntil(WORD vk, const std::function<bool()>& done, DWORD timeoutMs = 10000);
void ClickAt(int x, int y);

// A screen picture, top-down, 0x00RRGGBB.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Picture GrabScreen();
// Writes a 24-bit BMP file (for looking at a failed comparison).
bool WriteBmp(const std::filesystem::path& path, const Picture& p);
// Reads a 24-bit bottom-up BMP file.
bool ReadBmp(const std::filesystem::path& path, Picture& out);
COLORREF ScreenPixel(int x, int y);

// A small top-most window of our own whose colour the test sets, for
// watching what the recorder's view shows.
class ColourProbe {
 public:
  ColourProbe(int x, int y, int size, COLORREF colour);
  ~ColourProbe();
  void Set(COLORREF colour);

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND hwnd_ = nullptr;
  COLORREF colour_;
};

bool Near(COLORREF a, COLORREF b, int tolerance);
std::string Describe(COLORREF c);

// A process started by the test; killed when the test leaves it running.
struct Process {
  PROCESS_INFORMATION pi{};
  bool Start(const std::wstring& exe, const std::wstring& args = L"");
  bool Adopt(DWORD pid);  // a process somebody else started, for waiting on it
  bool WaitExit(DWORD timeoutMs, DWORD* code = nullptr) const;
  DWORD pid() const { return pi.dwProcessId; }
  ~Process();
};

}  // namespace korv::e2e
