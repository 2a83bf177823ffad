// One recording of the real recorder for bench/capture_bench.sh: writes the
// settings file, starts korvane.exe, starts a recording through its command
// and save dialog, stops it after a number of seconds and closes it again.
//   CaptureBenchDriver RECORDER.exe OUTPUT.exe SECONDS PRESET [--bit-depth N] [--row-step N]
// (Unix paths.) Talks with the script in lines: prints "settings ..." (what
// the recorder saved back) and "ready", waits for "start"; prints "hidden",
// "first-frame MS", "stopping", "finished", waits for "close"; prints "done".
// A line "error TEXT" ends the run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "app/CommandIds.h"
#include "base/Bytes.h"
#include "format/Separators.h"
#include "format/Split.h"
#include "testing/MessagePump_win.h"
#include "testing/Process_win.h"
#include "testing/RemoteToolbar_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WinePath.h"
#include "settings/HotkeySettings.h"
#include "settings/Presets.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsStore.h"

using namespace korv;
using test::WaitFor;

namespace {

struct Options {
  const char* recorder = nullptr;
  const char* output = nullptr;
  double seconds = 0;
  CaptureConfig config;
};

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

int Fail(const char* what) {
  std::printf("error %s\n", what);
  std::fflush(stdout);
  return 1;
}

// The script answers with one word per line.
bool Await(const char* word) {
  char line[64] = {};
  if (!std::fgets(line, sizeof line, stdin)) return false;
  line[std::strcspn(line, "\r\n")] = 0;
  return std::strcmp(line, word) == 0;
}

bool ParsePreset(const char* name, CaptureConfig& config) {
  static const std::pair<const char*, Preset> kNames[] = {
      {"low", Preset::Low}, {"normal", Preset::Normal}, {"high", Preset::High}};
  for (const auto& [n, preset] : kNames) {
    if (std::strcmp(name, n)) continue;
    AssignPreset(preset, config);
    return true;
  }
  return false;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  if (argc < 5 || !ParsePreset(argv[4], o.config)) return false;
  o.recorder = argv[1];
  o.output = argv[2];
  o.seconds = std::atof(argv[3]);
  for (int i = 5; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--bit-depth"))
      o.config.bitDepth = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--row-step"))
      o.config.rowStep = std::atoi(argv[i + 1]);
    else
      return false;
  }
  return o.seconds > 0;
}

// F9/F10 as on a first start, and no finished prompt: the script waits for
// the file, not for a window.
bool WriteSettings(const CaptureConfig& config) {
  const auto path = SettingsFilePath();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  HotkeySettings hotkeys;
  hotkeys.startPause = {VK_F9, 0};
  hotkeys.stop = {VK_F10, 0};
  return SaveSettings(path, config, hotkeys) && StoreSkipFinishedPrompt(path);
}

// What the recorder saved back after its start: proof it took the file.
void ReportSettings() {
  CaptureConfig c;
  HotkeySettings hotkeys;
  bool skip = false;
  LoadSettings(SettingsFilePath(), c, hotkeys, skip);
  std::printf("settings bit-depth %d row-step %d quality %d format %d interval %d skip-prompt %d\n", c.bitDepth,
              c.rowStep, c.quality, c.imageFormat, c.intervalMs, skip ? 1 : 0);
  std::fflush(stdout);
}

double NowMs() {
  static const double perMs = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / perMs;
}

// Polls at about a millisecond; only for the short waits around the start.
bool PollUntil(const std::function<bool()>& condition, double timeoutMs) {
  const double end = NowMs() + timeoutMs;
  while (!condition()) {
    if (NowMs() > end) return false;
    Sleep(1);
  }
  return true;
}

// Whether a frame reached the file: a recording written as it goes has its
// head (player, separator, block and zlib headers) at once, and more once the
// first frame is in; an older raw stream any bytes.
bool HasFrame(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  GetFileSizeEx(f, &size);
  korv::Bytes head(static_cast<std::size_t>(std::min<LONGLONG>(size.QuadPart, 16 << 20)));
  DWORD got = 0;
  const bool read = head.empty() || ReadFile(f, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
  CloseHandle(f);
  if (!read || got == 0) return false;
  const std::size_t sep = korv::FindSeparator(head.data(), got, 0, korv::ContainerSeparator());
  if (sep >= got) return head.size() < 2 || head[0] != 'M' || head[1] != 'Z';
  return static_cast<std::uint64_t>(size.QuadPart) > sep + korv::ContainerSeparator().size() + 8 + 2;
}

struct Recorder {
  test::Process process;
  HWND main = nullptr, toolbar = nullptr;
  void Command(int id) const { PostMessageW(main, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  std::wstring RecordButton() const {
    return test::ToolbarButtonText(process.pi.hProcess, toolbar, kCmdToggleRecording);
  }
};

bool FillSaveDialog(const Recorder& rec, const std::wstring& path) {
  HWND dialog = test::WaitTopLevel(rec.process.pid(), L"保存录像文件", L"#32770");
  if (!dialog) return false;
  HWND name = GetDlgItem(dialog, 0x47c);  // the combo box of newer dialogs, else the edit
  if (!name) name = GetDlgItem(dialog, 0x480);
  if (!name) return false;
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  return true;
}

int Record(Recorder& rec, const Options& o) {
  const std::wstring output = test::WinePath(o.output);
  rec.Command(kCmdToggleRecording);
  if (!FillSaveDialog(rec, output)) return Fail("no save dialog");
  if (!PollUntil([&] { return !IsWindowVisible(rec.main); }, 20000)) return Fail("the main window stays shown");
  const double hidden = NowMs();
  Say("hidden");
  // The file is created empty before the hide; the first tick writes the first record.
  if (!PollUntil([&] { return HasFrame(output); }, 20000)) return Fail("no frame reached the file");
  std::printf("first-frame %.1f\n", NowMs() - hidden);
  std::fflush(stdout);

  const double stopAt = hidden + o.seconds * 1000.0;
  while (NowMs() < stopAt) Sleep(static_cast<DWORD>(std::min(50.0, stopAt - NowMs()) + 1));
  Say("stopping");
  rec.Command(kCmdStopRecording);
  // The caption changes once the finished file is written.
  if (!WaitFor([&] { return rec.RecordButton() == L"开始录像"; }, 300000)) return Fail("the stop did not finish");
  Say("finished");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr, "usage: CaptureBenchDriver RECORDER.exe OUTPUT.exe SECONDS low|normal|high "
                         "[--bit-depth N] [--row-step N]\n");
    return 2;
  }
  if (!WriteSettings(o.config)) return Fail("cannot write the settings file");
  Recorder rec;
  if (!rec.process.Start(test::WinePath(o.recorder))) return Fail("cannot start the recorder");
  rec.main = test::WaitTopLevel(rec.process.pid(), L"KorvaneV1.2", L"", 60000);
  if (!rec.main) return Fail("the main window did not appear");
  rec.toolbar = GetDlgItem(rec.main, kIdToolbar);
  if (!rec.toolbar) return Fail("no toolbar");
  ReportSettings();
  Say("ready");
  if (!Await("start")) return Fail("no start from the script");
  if (const int rc = Record(rec, o)) return rc;
  if (!Await("close")) return Fail("no close from the script");
  rec.Command(kCmdExit);
  if (!rec.process.WaitExit(30000)) return Fail("the recorder did not exit");
  Say("done");
  return 0;
}
