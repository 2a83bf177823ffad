// A long run of the real recorder at the high preset while the screen keeps
// changing: the recorder's memory over time, that it is still alive at the
// end, and that the finished file is valid. A benchmark, not a test:
//   Soak_bench.exe MINUTES
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/CommandIds.h"
#include "format/RecordingFile.h"
#include "recording/RunFiles_win.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsStore.h"
#include "testing/WinePath.h"

namespace {

namespace fs = std::filesystem;

using korv::test::WinePath;

// Starts the recorder as a separate process, drives it through its own windows and commands, and
// keeps a painted window changing while it records. WaitWindow finds the recorder's windows by
// process and title; main then loops over Pump, which both waits and keeps the workload's timer
// running, and samples memory and file size in between. The exit code is 0 only for a valid file
// and a recorder that left on request with code 0.
struct Search {
  DWORD pid;
  std::wstring title;
  HWND found = nullptr;
};
// Process and visibility are tested before the text, so only the recorder's visible windows get a
// message, and the two-second timeout keeps a stuck one from blocking the run. Returning FALSE
// ends the enumeration at the first hit.
BOOL CALLBACK Match(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  wchar_t text[128] = {};
  DWORD_PTR r = 0;
  if (pid == s->pid && IsWindowVisible(h) &&
      SendMessageTimeoutW(h, WM_GETTEXT, 127, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &r) &&
      s->title == text) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}
// Only the sleeps count towards the timeout: 60000 ms means up to 1200 tries, and slow
// enumerations add to the real wait. No messages are pumped here, so the workload stands still
// meanwhile.
HWND WaitWindow(DWORD pid, const wchar_t* title, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
    Search s{pid, title};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(50);
  }
  return nullptr;
}

// Bands that change colour and a block that moves over a tenth of the screen:
// an hour of it stays under the size limit at the high preset.
LRESULT CALLBACK Workload(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  static unsigned phase = 0;
  if (msg == WM_TIMER) {
    ++phase;
    InvalidateRect(h, nullptr, FALSE);
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT all{};
    GetClientRect(h, &all);
    for (int band = 0; band < 16; ++band) {
      // Each band ends where the next begins, so rounding leaves no gap: at a height of 180 the
      // first two are 0 to 11 and 11 to 22, and the last ends at 180.
      RECT r{0, all.bottom * band / 16, all.right, all.bottom * (band + 1) / 16};
      HBRUSH b = CreateSolidBrush(RGB((phase * 13 + band * 40) & 255, (phase * 7 + band * 90) & 255, (phase * 3) & 255));
      FillRect(dc, &r, b);
      // With sixteen brushes per paint, keeping them would use up this process's GDI handles early
      // in a long run. The stock brush below needs no delete.
      DeleteObject(b);
    }
    // The fallback of 1 keeps the modulus above zero in a narrow window. At a width of 1280 the
    // block moves 24 pixels a tick and is back at 0 on tick 45, since 45 * 24 = 1080.
    const int x = static_cast<int>(phase * 24 % static_cast<unsigned>(all.right > 200 ? all.right - 200 : 1));
    RECT block{x, all.bottom / 3, x + 200, all.bottom / 3 + 200};
    FillRect(dc, &block, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  // The signed difference stays right when the tick count wraps during the wait; comparing the two
  // values directly would not.
  while (static_cast<LONG>(GetTickCount() - end) < 0) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 60;
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"korv-soak.exe";
  DeleteFileW(path.c_str());
  std::error_code ec;
  fs::remove(korv::SettingsFilePath(), ec);
  // Must follow the removal above, which would otherwise take the stored choice with it.
  korv::StoreSkipFinishedPrompt(korv::SettingsFilePath(), korv::PortableSettingsFiles());

  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Workload;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KorvSoakWorkload";
  RegisterClassW(&wc);
  HWND work = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, sh / 4, sw * 2 / 3, sh / 6,
                              nullptr, nullptr, wc.hInstance, nullptr);
  SetTimer(work, 1, 100, nullptr);

  const std::wstring exe = WinePath(KORVANE_EXE);
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
  HWND main = WaitWindow(pi.dwProcessId, L"KorvaneV1.2", 60000);
  if (!main) return 1;
  PostMessageW(main, WM_COMMAND, korv::kCmdPresetHigh, 0);
  // Posted, not sent: the call returns at once, leaving this thread free to look for the save
  // dialog. Messages posted to one window keep their order, so the preset arrives first.
  PostMessageW(main, WM_COMMAND, korv::kCmdToggleRecording, 0);
  HWND dialog = WaitWindow(pi.dwProcessId, L"保存录像文件", 30000);
  if (!dialog) return 1;
  HWND name = GetDlgItem(dialog, 0x47c);
  if (!name) name = GetDlgItem(dialog, 0x480);
  // Sent, so the path is in the field before OK is posted.
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  std::printf("soak: high preset, %dx%d, %d min\n", sw, sh, minutes);
  std::printf("%6s %10s %10s %10s %10s\n", "min", "ws MB", "private MB", "peak ws MB", "stream MB");

  const DWORD sampleMs = minutes <= 10 ? 30000 : 120000;
  const DWORD started = GetTickCount();
  const DWORD runMs = static_cast<DWORD>(minutes) * 60000;
  double peakPrivate = 0, peakWs = 0;
  bool alive = true, limitReached = false;
  while (GetTickCount() - started < runMs && alive && !limitReached) {
    Pump(std::min<DWORD>(sampleMs, runMs - (GetTickCount() - started)));
    // A zero wait only polls: the handle is signalled once the process ends, so a timeout means it
    // still runs.
    alive = WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT;
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(pi.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
    WIN32_FILE_ATTRIBUTE_DATA fa{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &fa);
    const double mb = 1024.0 * 1024.0;
    const double stream = (static_cast<double>(fa.nFileSizeHigh) * 4294967296.0 + fa.nFileSizeLow) / mb;
    // Private memory is the highest of the samples, so a spike between two of them goes unseen;
    // the system itself keeps the working set peak.
    peakPrivate = std::max(peakPrivate, pmc.PagefileUsage / mb);
    peakWs = std::max(peakWs, pmc.PeakWorkingSetSize / mb);
    std::printf("%6.1f %10.1f %10.1f %10.1f %10.1f\n", (GetTickCount() - started) / 60000.0, pmc.WorkingSetSize / mb,
                pmc.PagefileUsage / mb, pmc.PeakWorkingSetSize / mb, stream);
    std::fflush(stdout);
    // The run ended by itself: the size limit finished it.
    limitReached = GetFileAttributesW(korv::CompanionOf(path).c_str()) == INVALID_FILE_ATTRIBUTES;
  }
  if (limitReached) {
    std::printf("soak: the run reached the size limit after %.1f min\n", (GetTickCount() - started) / 60000.0);
    if (HWND box = WaitWindow(pi.dwProcessId, L"信息：", 60000)) PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  if (!alive) {
    std::printf("soak: the recorder died during the run\n");
    return 1;
  }
  const DWORD stopAt = GetTickCount();
  PostMessageW(main, WM_COMMAND, korv::kCmdStopRecording, 0);
  // Finished once the companion is gone and the file is valid.
  bool finished = false;
  for (int i = 0; i < 6000 && !finished; ++i) {
    Pump(100);
    // The file is checked only once the companion is gone. At 100 ms a turn the loop gives up
    // after ten minutes or a little more, and pumping keeps the screen changing during the stop.
    finished = GetFileAttributesW(korv::CompanionOf(path).c_str()) == INVALID_FILE_ATTRIBUTES &&
               korv::CheckRecordingFile(path).Valid();
  }
  const double stopS = (GetTickCount() - stopAt) / 1000.0;
  PostMessageW(main, WM_COMMAND, korv::kCmdExit, 0);
  const bool exited = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  WIN32_FILE_ATTRIBUTE_DATA fa{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &fa);
  std::printf("soak: peak private %.1f MB, peak working set %.1f MB; stop took %.1f s; file %.1f MB %s; "
              "recorder %s (exit code %lu)\n",
              peakPrivate, peakWs, stopS, (static_cast<double>(fa.nFileSizeHigh) * 4294967296.0 + fa.nFileSizeLow) / 1048576.0,
              finished ? "valid" : "NOT VALID", exited ? "exited" : "still running", code);
  DeleteFileW(path.c_str());
  if (!exited) TerminateProcess(pi.hProcess, 1);
  return finished && exited && code == 0 ? 0 : 1;
}
