#include "recording/FinishRecording_win.h"

#include <windows.h>
#include <commctrl.h>

#include "framework/Controls_win.h"
#include "framework/Scoped_win.h"
#include "framework/Window_win.h"
#include "player/PlayerImage.h"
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

void Pause(DWORD ms) {
  if (ms) Sleep(ms);
}

bool Build(const std::wstring& path, const RecordingTrailer& trailer, DWORD slowBuildMs, DWORD slowReplaceMs) {
  BuildFileHooks hooks;
  hooks.beforeFinish = [slowBuildMs] {
    Pause(slowBuildMs);
    return true;
  };
  hooks.replace = [slowReplaceMs](const std::filesystem::path& from, const std::filesystem::path& to) {
    Pause(slowReplaceMs);
    const bool replaced = ReplaceWriteThrough(from, to);
    Pause(slowReplaceMs);
    return replaced;
  };
  const auto image = PlayerImage();
  if (!BuildRecordingFile(path, Bytes(image.begin(), image.end()), trailer, &hooks)) return false;
  DeleteFileW(CompanionOf(path).c_str());
  return true;
}

struct BuildJob {
  std::wstring path;
  const RecordingTrailer* trailer = nullptr;
  DWORD slowBuildMs = 0;
  DWORD slowReplaceMs = 0;
  bool built = false;
};

DWORD WINAPI BuildThread(void* param) {
  auto* job = static_cast<BuildJob*>(param);
  job->built = Build(job->path, *job->trailer, job->slowBuildMs, job->slowReplaceMs);
  return 0;
}

}  // namespace

void BuildWorker::Wait() {
  if (thread_) WaitForSingleObject(thread_, INFINITE);
}

bool BuildWorker::Finish(const std::wstring& path, const RecordingTrailer& trailer, bool pumpMessages) {
  if (!pumpMessages || thread_) return Build(path, trailer, slowBuildMs_, slowReplaceMs_);
  BuildJob job{path, &trailer, slowBuildMs_, slowReplaceMs_};
  ScopedHandle thread(CreateThread(nullptr, 0, BuildThread, &job, 0, nullptr));
  if (!thread) return Build(path, trailer, slowBuildMs_, slowReplaceMs_);
  thread_ = thread.get();

  ProgressWindow progress;
  const DWORD started = GetTickCount();
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    const DWORD waited = GetTickCount() - started;
    const DWORD timeout = progress.hwnd() || waited >= kProgressAfterMs ? INFINITE : kProgressAfterMs - waited;
    HANDLE handle = thread.get();
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &handle, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
    if (!progress.hwnd() && GetTickCount() - started >= kProgressAfterMs) progress.Show();
    MSG m;
    while (!quit && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(m.wParam);
        break;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    // The outer loop gets its WM_QUIT back once the build is done.
    if (quit) {
      WaitForSingleObject(thread.get(), INFINITE);
      break;
    }
  }
  WaitForSingleObject(thread.get(), INFINITE);
  thread_ = nullptr;
  if (quit) PostQuitMessage(quitCode);
  return job.built;
}

}  // namespace korv
