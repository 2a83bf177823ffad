#pragma once
// The window "导出视频": the export of one recording runs on a worker thread
// while it shows the progress and offers "取消"; at the end it says the video
// is done, with "打开所在目录" and "关闭". A failed export closes it; the
// caller reports the error.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "export/VideoExport.h"
#include "framework/Controls_win.h"
#include "framework/ModalWindow_win.h"
#include "framework/Scoped_win.h"

namespace korv {

inline constexpr const wchar_t* kExportTitle = L"导出视频";
inline constexpr const wchar_t* kExportClass = L"KorvaneExportWindow";

// The cancel button, "关闭" once the export is done, is IDCANCEL: Esc presses it.
enum ExportControlId : int {
  kIdExportText = 10,
  kIdExportBar,
  kIdExportOpenFolder,
};

// The export as the window runs it, on its worker thread.
using VideoExporter = std::function<VideoExportResult(const std::filesystem::path& in, const std::filesystem::path& out,
                                                      const VideoExportOptions& options, const ExportProgress& progress)>;

// What the export command is given: the export, and how "打开所在目录" starts
// its command line.
struct ExportSeams {
  VideoExporter exporter = ExportVideo;
  std::function<void(const std::wstring& commandLine)> startProgram;  // null: StartProgram
};

struct ExportJob {
  std::filesystem::path in, out;
  VideoExportOptions options;
};

class ExportWindow : public ModalWindow {
 public:
  ExportWindow(ExportJob job, ExportSeams seams);
  // Cancels an export still under way and waits for its worker.
  ~ExportWindow() override;

  // Exports modally over `owner` and returns when the window is gone: after
  // "关闭" or "打开所在目录" once done, at once after a failure or a cancel
  // (the close box and Esc cancel too), or when the owner goes.
  VideoExportResult Run(HWND owner);
  HWND control(int id) const { return controls_[id]; }

 protected:
  void OnCreate() override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  static DWORD WINAPI Worker(void* self);
  // On the worker: posts the bar's position when it moves; false once cancelled.
  bool Report(std::uint64_t done, std::uint64_t total);
  void OnProgress();
  void OnFinished();
  void Cancel();
  // Waits for the worker; the result is the GUI thread's from then on.
  void Join();

  ExportJob job_;
  ExportSeams seams_;
  bool outExisted_ = false;
  ControlSet controls_;
  ScopedHandle thread_;
  HWND target_ = nullptr;  // where the worker posts
  std::atomic<bool> cancel_{false};
  std::atomic<std::uint64_t> framesDone_{0}, framesTotal_{0};
  std::atomic<bool> progressPending_{false};  // a progress message is in the queue
  ULONGLONG lastPostMs_ = 0;                  // the worker's
  VideoExportResult result_;
  bool done_ = false;  // the export ended well and the window says so
};

}  // namespace korv
