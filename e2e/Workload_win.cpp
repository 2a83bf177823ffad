// The scripted workload of the end-to-end scenario: a full-screen window that
// paints known patterns, text that grows line by line and a moving square,
// and moves the cursor, for a fixed time. It saves the screen as it first
// showed and as it ended, then holds the last state until told to quit.
//   korv_e2e_workload.exe EVENTBASE FIRST.bmp FINAL.bmp [DURATION_MS]
// Events EVENTBASE-started and EVENTBASE-done are set by the workload;
// EVENTBASE-quit (or WM_CLOSE) ends it; while EVENTBASE-keys is set the
// cursor stays where it is.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/WorkloadScript.h"
#include "framework/DibSection_win.h"

namespace {

using korv::e2e::WorkloadState;

HANDLE startedEvent, doneEvent, quitEvent, keysEvent;
std::wstring firstPath, finalPath;
DWORD durationMs = 10000;
DWORD startTick = 0;
bool finished = false;
WorkloadState state;
HFONT textFont, titleFont;

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH br = CreateSolidBrush(c);
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

void Paint(HDC dc, int width, int height) {
  using namespace korv::e2e;
  // Colour bars along the top.
  for (int i = 0; i < kBarCount; ++i) {
    const Colour c = BarColour(i);
    Fill(dc, i * width / kBarCount, 0, (i + 1) * width / kBarCount, kBarsBottom, RGB(c.r, c.g, c.b));
  }
  // Text panel: one more line at each step.
  Fill(dc, 0, kBarsBottom, kPanelRight, kGradientTop, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, textFont);
  for (int i = 0; i < state.lines; ++i) {
    const std::wstring line = LineText(i);
    TextOutW(dc, 24, kTextTop + i * kLineStep, line.c_str(), static_cast<int>(line.size()));
  }
  SelectObject(dc, old);
  // Gradient under the panel.
  for (int x = 0; x < kPanelRight; x += 8) {
    const int v = x * 255 / kPanelRight;
    Fill(dc, x, kGradientTop, x + 8, height, RGB(v, v / 2, 255 - v));
  }
  // Field of the moving square.
  Fill(dc, kPanelRight, kBarsBottom, width, height, RGB(48, 48, 48));
  old = SelectObject(dc, titleFont);
  SetTextColor(dc, RGB(255, 255, 255));
  const wchar_t* title = L"Korvane 端到端";
  TextOutW(dc, kPanelRight + 24, kBarsBottom + 16, title, static_cast<int>(wcslen(title)));
  SelectObject(dc, old);
  Fill(dc, state.squareX, state.squareY, state.squareX + kSquareSize, state.squareY + kSquareSize,
       RGB(255, 140, 0));
}

// The screen as 24-bit BMP, read back from the screen DC as a capture would.
bool SaveScreen(const std::wstring& path) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  HDC screen = GetDC(nullptr);
  bool ok = false;
  if (const korv::DibSection dib = korv::DibSection::Make(bi, screen)) {
    const std::uint8_t* bits = dib.bits();
    BitBlt(dib.dc(), 0, 0, w, h, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD row = ((w * 24 + 31) / 32) * 4;
    const DWORD size = row * h;
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + size;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD n = 0;
      ok = WriteFile(f, &fh, sizeof fh, &n, nullptr) && WriteFile(f, &bi.bmiHeader, sizeof bi.bmiHeader, &n, nullptr) &&
           WriteFile(f, bits, size, &n, nullptr) && n == size;
      CloseHandle(f);
    }
  }
  ReleaseDC(nullptr, screen);
  return ok;
}

void Step(HWND hwnd) {
  if (finished) return;
  const DWORD t = GetTickCount() - startTick;
  const bool last = t >= durationMs;
  state = korv::e2e::StateAt(last ? durationMs : t, durationMs);
  // Under Wine a pointer warp makes the X11 driver re-read the keyboard and
  // release a key that only SendInput pressed; hold still while one is down.
  if (WaitForSingleObject(keysEvent, 0) != WAIT_OBJECT_0) SetCursorPos(state.cursorX, state.cursorY);
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  if (last) {
    finished = true;
    KillTimer(hwnd, 1);
    // The X server shows a paint a little later than GDI returns from it.
    SetTimer(hwnd, 2, 500, nullptr);
  }
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      // Painted off screen first, so a capture never sees half a state.
      HDC mem = CreateCompatibleDC(dc);
      HBITMAP bmp = CreateCompatibleBitmap(dc, rc.right, rc.bottom);
      HGDIOBJ old = SelectObject(mem, bmp);
      Paint(mem, rc.right, rc.bottom);
      BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteObject(bmp);
      DeleteDC(mem);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wp == 2) {
        KillTimer(hwnd, 2);
        SaveScreen(finalPath);
        SetEvent(doneEvent);
        return 0;
      }
      Step(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // F10 is the recorder's stop key; here it must not open a menu loop.
      if ((wp & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 4) return 2;
  const std::wstring base = argv[1];
  firstPath = argv[2];
  finalPath = argv[3];
  if (argc > 4) durationMs = static_cast<DWORD>(_wtoi(argv[4]));
  startedEvent = CreateEventW(nullptr, TRUE, FALSE, (base + L"-started").c_str());
  doneEvent = CreateEventW(nullptr, TRUE, FALSE, (base + L"-done").c_str());
  quitEvent = CreateEventW(nullptr, TRUE, FALSE, (base + L"-quit").c_str());
  keysEvent = CreateEventW(nullptr, TRUE, FALSE, (base + L"-keys").c_str());

  textFont = CreateFontW(-korv::e2e::kFontHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                         NONANTIALIASED_QUALITY, 0, L"WenQuanYi Micro Hei");
  titleFont = CreateFontW(-48, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0,
                          L"WenQuanYi Micro Hei");

  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"KorvE2EWorkload";
  RegisterClassW(&wc);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  state = korv::e2e::StateAt(0, durationMs);
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Korvane workload", WS_POPUP, 0, 0, w, h,
                              nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 3;
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  SetCursorPos(state.cursorX, state.cursorY);
  UpdateWindow(hwnd);
  GdiFlush();
  Sleep(500);
  SaveScreen(firstPath);
  startTick = GetTickCount();
  SetTimer(hwnd, 1, 40, nullptr);
  SetEvent(startedEvent);

  // A bound against a driver that died: nobody would close us otherwise.
  const DWORD giveUp = GetTickCount() + 600000;
  MSG m;
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &quitEvent, FALSE, 200, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0 || static_cast<LONG>(GetTickCount() - giveUp) > 0) {
      DestroyWindow(hwnd);
    }
    bool quit = false;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) quit = true;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (quit) break;
  }
  return 0;
}
