/*
 * Finishes recording files and deletes a run's companion once its file is done. Finish, FinishRun
 * and FinishLeft each wrap their work in a lambda and pass it to Run, which executes it on a
 * worker thread while the caller pumps messages, or directly on the calling thread. The lambdas
 * capture by reference and the result comes back through a BuildJob on Run's stack, so Run must
 * not return before the thread has ended. While it waits, thread_ holds the worker's handle, which
 * is what running() and Wait() look at.
 */
#include "recording/FinishRecording_win.h"

#include <windows.h>
#include <commctrl.h>

#include "base/FileIo.h"
#include "base/WideString.h"
#include "framework/Controls_win.h"
#include "framework/PumpWait_win.h"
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
    // On a 1920 by 1080 primary screen the window's corner lands at 800, 508.
    layout.x = (GetSystemMetrics(SM_CXSCREEN) - kProgressWidth) / 2;
    layout.y = (GetSystemMetrics(SM_CYSCREEN) - kProgressHeight) / 2;
    // Without a window the build still goes on; only the progress display is missing.
    if (!Create(layout)) return;
    controls_.Create(hwnd(), kProgressControls);
    // The build reports no percentage, so the bar just moves every 40 ms, and only while the
    // calling thread pumps messages.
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

bool Build(const std::wstring& path, const RecordingTrailer& trailer, DWORD slowBuildMs, DWORD slowReplaceMs,
           RecordingCheck* refusal) {
  BuildFileHooks hooks;
  hooks.beforeFinish = [slowBuildMs] {
    Pause(slowBuildMs);
    return true;
  };
  hooks.replace = [slowReplaceMs](const std::filesystem::path& from, const std::filesystem::path& to) {
    Pause(slowReplaceMs);
    const bool replaced = MoveFileOver(from, to);
    Pause(slowReplaceMs);
    return replaced;
  };
  const auto image = PlayerImage();
  if (!BuildRecordingFile(path, Bytes(image.begin(), image.end()), trailer, &hooks, refusal)) return false;
  // The companion goes last: a failed build returns earlier and keeps it for a later finish.
  DeleteFileW(CompanionOf(path).c_str());
  return true;
}

// Shared by Run and the worker without a lock: the worker writes `built`, and Run reads it only
// after the thread has ended.
struct BuildJob {
  const std::function<bool()>* build = nullptr;
  bool built = false;
};

DWORD WINAPI BuildThread(void* param) {
  auto* job = static_cast<BuildJob*>(param);
  // An exception leaving a thread procedure would end the process, so it counts as a failed build
  // instead.
  try {
    job->built = (*job->build)();
  } catch (...) {
    job->built = false;
  }
  return 0;
}

}  // namespace

std::u16string BuildRefusalText(const RecordingCheck& refusal) {
  auto decimal = [](std::size_t v) { return WidenAscii<char16_t>(std::to_string(v)); };
  // The container count is looked at first: 3 container pieces are reported as 3 where 2 are due,
  // whatever the payload count; 2 containers with 5 payload pieces are reported as 5 where 6 are
  // due.
  if (refusal.containerPieces != 2)
    return u"生成的文件未通过录像文件校验（分段数 " + decimal(refusal.containerPieces) + u"，应为 2）。";
  return u"生成的文件未通过录像文件校验（数据段数 " + decimal(refusal.payloadPieces) + u"，应为 6）。";
}

// Blocks without pumping messages and leaves thread_ set; the Run that started the build clears it
// once it continues.
void BuildWorker::Wait() {
  if (thread_) WaitForSingleObject(thread_, INFINITE);
}

bool BuildWorker::Finish(const std::wstring& path, const RecordingTrailer& trailer, bool pumpMessages,
                         RecordingCheck* refusal) {
  const DWORD slowBuild = slowBuildMs_, slowReplace = slowReplaceMs_;
  return Run([&] { return Build(path, trailer, slowBuild, slowReplace, refusal); }, pumpMessages);
}

bool BuildWorker::FinishRun(RecordingRun& run, const std::wstring& path, const RecordingTrailer& trailer,
                            bool pumpMessages, RecordingCheck* refusal) {
  const DWORD slowBuild = slowBuildMs_, slowReplace = slowReplaceMs_;
  const bool fail = failStop_;
  LiveRecordingWriter::FinishHooks hooks;
  hooks.beforeFinish = [slowBuild, fail] {
    Pause(slowBuild);
    return !fail;
  };
  hooks.beforeHeader = [slowReplace] { Pause(slowReplace); };
  hooks.afterTail = [slowReplace] { Pause(slowReplace); };
  return Run(
      [&] {
        if (!run.Finish(trailer, &hooks, refusal)) return false;
        DeleteFileW(CompanionOf(path).c_str());
        return true;
      },
      pumpMessages);
}

bool BuildWorker::FinishLeft(const std::wstring& path, const RunCompanion& companion, std::size_t* frames,
                             RecordingCheck* refusal) {
  return Run(
      [&] {
        if (!FinishLiveFile(path, companion, frames, refusal)) return false;
        // Held to the rule as a built file is before it counts as finished.
        const RecordingCheck check = CheckRecordingFile(path);
        if (!check.Valid()) {
          if (refusal) *refusal = check;
          return false;
        }
        DeleteFileW(CompanionOf(path).c_str());
        return true;
      },
      true);
}

bool BuildWorker::Run(const std::function<bool()>& build, bool pumpMessages) {
  // While a build is under way, another one runs directly on the calling thread and leaves thread_
  // alone.
  if (!pumpMessages || thread_) return build();
  BuildJob job{&build};
  ScopedHandle thread(CreateThread(nullptr, 0, BuildThread, &job, 0, nullptr));
  // With no thread to be had, the caller is blocked for the build's length, but the file still
  // gets built.
  if (!thread) return build();
  thread_ = thread.get();

  ProgressWindow progress;
  // Only a build that takes a while shows the progress window. A WM_QUIT
  // waits for the build and is posted again for the outer loop.
  if (WaitPumpingMessages(thread.get(), kProgressAfterMs) == PumpWaitEnd::TimedOut) {
    progress.Show();
    WaitPumpingMessages(thread.get(), INFINITE);
  }
  // However the pumped waits ended, the worker must be done with `job` and `build` before they go
  // out of scope.
  WaitForSingleObject(thread.get(), INFINITE);
  // The handle belongs to the local ScopedHandle, so the member is cleared before that goes.
  thread_ = nullptr;
  return job.built;
}

}  // namespace korv
