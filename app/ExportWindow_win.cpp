#include "app/ExportWindow_win.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "base/WideString.h"
#include "format/FormatDuration.h"
#include "recording/FinishedPrompt_win.h"

namespace korv {
namespace {

constexpr int kExportWidth = 360, kExportHeight = 124;
constexpr int kBarRange = 1000;
constexpr ULONGLONG kProgressEveryMs = 50;

// Posted by the worker: new progress to show; the end.
constexpr UINT kExportProgressMessage = WM_APP + 1;
constexpr UINT kExportFinishedMessage = WM_APP + 2;

constexpr ControlSpec kExportControls[] = {
    {kIdExportText, ControlKind::Label, L"", 12, 10, 330, 18, 0, SS_ENDELLIPSIS | SS_NOPREFIX},
    {kIdExportBar, ControlKind::ProgressBar, L"", 12, 32, 330, 18},
    {kIdExportOpenFolder, ControlKind::Button, L"打开所在目录", 166, 62, 92, 22},
    {IDCANCEL, ControlKind::Button, L"取消", 266, 62, 76, 22},
};

std::wstring Decimal(std::uint64_t n) { return WidenAscii(std::to_string(n)); }

std::wstring NameOf(const std::filesystem::path& p) { return p.filename().wstring(); }

}  // namespace

ExportWindow::ExportWindow(ExportJob job, ExportSeams seams) : job_(std::move(job)), seams_(std::move(seams)) {}

ExportWindow::~ExportWindow() {
  Cancel();
  Join();
}

VideoExportResult ExportWindow::Run(HWND owner) {
  std::error_code ec;
  outExisted_ = std::filesystem::exists(job_.out, ec);
  result_.error = "cannot open the export window";
  RunCentred(owner, kExportClass, kExportTitle, kExportWidth, kExportHeight);
  // When the owner went first (the program ends) the export is still under
  // way: it is given up.
  Cancel();
  Join();
  if (result_.cancelled && !outExisted_) std::filesystem::remove(job_.out, ec);
  return result_;
}

void ExportWindow::OnCreate() {
  controls_.Create(hwnd(), kExportControls);
  ShowWindow(controls_[kIdExportOpenFolder], SW_HIDE);
  SendMessageW(controls_[kIdExportBar], PBM_SETRANGE32, 0, kBarRange);
  SetWindowTextW(controls_[kIdExportText], (L"正在导出：" + NameOf(job_.out)).c_str());
  target_ = hwnd();
  result_.error.clear();
  thread_.reset(CreateThread(nullptr, 0, Worker, this, 0, nullptr));
  if (!thread_) {
    result_.error = "cannot start the export thread";
    PostMessageW(hwnd(), kExportFinishedMessage, 0, 0);
  }
}

DWORD WINAPI ExportWindow::Worker(void* param) {
  auto* self = static_cast<ExportWindow*>(param);
  // Nothing thrown may leave a thread function.
  try {
    self->result_ = self->seams_.exporter(self->job_.in, self->job_.out, self->job_.options,
                                          [self](std::uint64_t done, std::uint64_t total) {
                                            return self->Report(done, total);
                                          });
  } catch (...) {
    self->result_ = {};
    self->result_.error = "the export failed unexpectedly";
  }
  // A cancel that came after the last frame still cancels.
  if (self->cancel_) {
    self->result_.ok = false;
    self->result_.cancelled = true;
  }
  PostMessageW(self->target_, kExportFinishedMessage, 0, 0);
  return 0;
}

bool ExportWindow::Report(std::uint64_t done, std::uint64_t total) {
  framesDone_ = done;
  framesTotal_ = total;
  // One message in the queue at a time, and not more often than the eye
  // follows: a stream of posted messages would starve the GUI thread's
  // timers and painting, which come only when the queue is empty.
  const ULONGLONG now = GetTickCount64();
  if (!progressPending_ && now - lastPostMs_ >= kProgressEveryMs) {
    lastPostMs_ = now;
    progressPending_ = true;
    PostMessageW(target_, kExportProgressMessage, 0, 0);
  }
  return !cancel_;
}

void ExportWindow::OnProgress() {
  progressPending_ = false;
  if (cancel_ || done_) return;
  // A total of 0 is not known yet: the frames done are counted alone.
  const std::uint64_t total = framesTotal_, reported = framesDone_;
  const std::uint64_t done = total ? std::min(reported, total) : reported;
  const int permille = total ? static_cast<int>(done * kBarRange / total) : 0;
  SendMessageW(controls_[kIdExportBar], PBM_SETPOS, permille, 0);
  const std::wstring count = total ? Decimal(done) + L"/" + Decimal(total) : Decimal(done);
  SetWindowTextW(controls_[kIdExportText], (L"正在导出：" + NameOf(job_.out) + L"（" + count + L" 帧）").c_str());
}

void ExportWindow::OnFinished() {
  Join();
  if (!result_.ok) {
    EndModal();
    return;
  }
  done_ = true;
  SendMessageW(controls_[kIdExportBar], PBM_SETPOS, kBarRange, 0);
  const auto ms = static_cast<std::int32_t>(std::clamp<std::int64_t>(result_.durationMs, 0, INT32_MAX));
  SetWindowTextW(controls_[kIdExportText], (L"导出完毕：" + NameOf(job_.out) + L"（" + Decimal(result_.frames) +
                                            L" 帧，" + WidenAscii(FormatDuration(ms)) + L"）")
                                               .c_str());
  SetWindowTextW(controls_[IDCANCEL], L"关闭");
  ShowWindow(controls_[kIdExportOpenFolder], SW_SHOW);
  SetFocus(controls_[kIdExportOpenFolder]);
}

void ExportWindow::Cancel() {
  if (!thread_ || cancel_) return;
  cancel_ = true;
  if (HWND text = controls_[kIdExportText]) SetWindowTextW(text, L"正在取消……");
  if (HWND button = controls_[IDCANCEL]) EnableWindow(button, FALSE);
}

void ExportWindow::Join() {
  if (!thread_) return;
  WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
}

LRESULT ExportWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kExportProgressMessage:
      OnProgress();
      return 0;
    case kExportFinishedMessage:
      OnFinished();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wp) != BN_CLICKED) break;
      if (LOWORD(wp) == kIdExportOpenFolder && done_) {
        const std::wstring line = ExplorerSelectCommand(job_.out.wstring());
        if (seams_.startProgram) {
          seams_.startProgram(line);
        } else {
          StartProgram(line);
        }
        EndModal();
        return 0;
      }
      if (LOWORD(wp) == IDCANCEL) {
        SendMessageW(hwnd(), WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_CLOSE:
      // Until the worker has ended, closing is cancelling; its end closes.
      if (!done_ && thread_) {
        Cancel();
        return 0;
      }
      break;
    case WM_DESTROY:
      // The owner is going: the worker must not outlive the window it posts to.
      Cancel();
      Join();
      break;
  }
  return ModalWindow::HandleMessage(msg, wp, lp);
}

}  // namespace korv
