#include "recording/FinishRecording_win.h"

#include <windows.h>
#include <commctrl.h>

#include "base/FileIo.h"
#include "framework/Controls_win.h"
#include "framework/PumpWait_win.h"
#include "framework/Scoped_win.h"
#include "framework/Window_win.h"
#include "player/PlayerImage.h"
#include "recording/RecorderSeams_win.h"
#include "recording/RunFiles_win.h"

namespace korv {
namespace {

constexpr DWORD kProgressAfterMs = 500;
constexpr int kProgressWidth = 320, kProgressHeight = 64;

enum ProgressControlId : int { kIdProgressLabel = 1, kIdProgressBar };

constexpr ControlSpec kProgressControls[] = {
    {kIdProgressLabel, ControlKind::Label, L"正在生成录像文件，请稍候……", 10, 8, 298, 18},
    {kIdProgressBar, ControlKind::ProgressBar, L"", 10, 30, 298, 18, 0, PBS_MARQUEE},
};

class ProgressWindow : public Window {
 public:
  void Show() {
    RegisterWindowClass(kBuildProgressClass);
    WindowSpec layout;
    layout.className = kBuildProgressClass;
    layout.title = kBuildProgressTitle;
    layout.style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
    layout.exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    layout.width = kProgressWidth;
    layout.height = kProgressHeight;
    layout.x = (GetSystemMetrics(SM_CXSCREEN) - kProgressWidth) / 2;
    layout.y = (GetSystemMetrics(SM_CYSCREEN) - kProgressHeight) / 2;
    if (!Create(layout)) return;
    controls_.Create(hwnd(), kProgressControls);
    SendMessageW(controls_[kIdProgressBar], PBM_SETMARQUEE, TRUE, 40);
    ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd());
  }
 private:
  ControlSet controls_;
};

struct BuildJob {
  std::wstring path;
  const RecordingTrailer* trailer = nullptr;
  bool built = false;
};

void Pause(DWORD ms) {
  if (ms) Sleep(ms);
}

bool Build(const std::wstring& path, const RecordingTrailer& trailer) {
  BuildFileHooks hooks;
  hooks.beforeFinish = [] {
    Pause(Seams().slowBuildMs);
    return true;
  };
  hooks.replace = [](const std::filesystem::path& from, const std::filesystem::path& to) {
    Pause(Seams().slowReplaceMs);
    const bool replaced = MoveFileOver(from, to);
    Pause(Seams().slowReplaceMs);
    return replaced;
  };
  const auto image = PlayerImage();
  if (!BuildRecordingFile(path, Bytes(image.begin(), image.end()), trailer, &hooks)) return false;
  DeleteFileW(CompanionOf(path).c_str());
  return true;
}

DWORD WINAPI BuildThread(void* param) {
  auto* job = static_cast<BuildJob*>(param);
  job->built = Build(job->path, *job->trailer);
  return 0;
}

// The worker of the build under way; only the GUI thread touches it.
HANDLE currentBuild = nullptr;

}  // namespace

bool FinishBuildRunning() { return currentBuild != nullptr; }

void WaitForFinishBuild() {
  if (currentBuild) WaitForSingleObject(currentBuild, INFINITE);
}

bool FinishRecordingFile(const std::wstring& path, const RecordingTrailer& trailer, bool pumpMessages) {
  if (!pumpMessages || currentBuild) return Build(path, trailer);
  BuildJob job{path, &trailer};
  ScopedHandle thread(CreateThread(nullptr, 0, BuildThread, &job, 0, nullptr));
  if (!thread) return Build(path, trailer);
  currentBuild = thread.get();

  ProgressWindow progress;
  // Only a build that takes a while shows the progress window. A WM_QUIT
  // waits for the build and is posted again for the outer loop.
  if (WaitPumpingMessages(thread.get(), kProgressAfterMs) == PumpWaitEnd::TimedOut) {
    progress.Show();
    WaitPumpingMessages(thread.get(), INFINITE);
  }
  WaitForSingleObject(thread.get(), INFINITE);
  currentBuild = nullptr;
  return job.built;
}

}  // namespace korv
