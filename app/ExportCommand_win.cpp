// "&E.导出视频...": a recording chosen as "播放录象" chooses one, a video file
// named in the save dialog, the export behind its window.
#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>

#include "app/ExportWindow_win.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "framework/FileDialog_win.h"
#include "framework/MessageBox_win.h"
#include "recording/OpenRecording_win.h"

namespace korv {
namespace {

bool IsGif(const std::filesystem::path& p) {
  std::wstring ext = p.extension().wstring();
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  return ext == L".gif";
}

// The save dialog for the video, in the recording's folder under its name;
// the type follows the name's extension.
std::optional<ExportJob> ChooseVideo(FileDialog& dialog, HWND owner, const std::filesystem::path& recording) {
  const std::wstring previousDir = dialog.initialDir;
  dialog.title = kExportTitle;
  dialog.filter = L"MP4 视频(*.mp4)|*.mp4|GIF 动画(*.gif)|*.gif";
  dialog.defaultExt = L"mp4";
  dialog.fileName = recording.stem().wstring() + L".mp4";
  dialog.initialDir = recording.parent_path().wstring();
  const bool chosen = dialog.ShowSave(owner);
  // The other users of the shared dialog do not set the folder.
  dialog.initialDir = previousDir;
  if (!chosen) return std::nullopt;
  ExportJob job;
  job.in = recording;
  job.out = std::filesystem::path(dialog.path);
  job.options.kind = IsGif(job.out) ? VideoKind::Gif : VideoKind::Mp4;
  return job;
}

std::u16string FromUtf8(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string wide(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<wchar_t*>(wide.data()),
                        n);
  return wide;
}

}  // namespace

void Recorder::ExportVideo() {
  OnMainWindow([this] {
    if (exporting_) return;
    if (session_.phase() != SessionPhase::Idle) {
      ShowMessage(u"录像中无法导出！", MessageIcon::Error);
      return;
    }
    const HWND owner = mainWindow_->hwnd();
    FileDialog& dialog = mainWindow_->fileDialog;
    if (!ChooseRecording(dialog, owner)) return;
    const std::filesystem::path recording(dialog.path);
    std::optional<ExportJob> job = ChooseVideo(dialog, owner, recording);
    // A run may have started from the tray while a dialog was open.
    if (!job || session_.phase() != SessionPhase::Idle) return;
    // The video would replace the recording it is made from.
    std::error_code ec;
    if (std::filesystem::equivalent(job->in, job->out, ec)) {
      ShowMessage(u"不能用视频覆盖录像文件本身", MessageIcon::Error);
      return;
    }
    exporting_ = true;
    ExportWindow window(std::move(*job), exportSeams_);
    const VideoExportResult result = window.Run(owner);
    exporting_ = false;
    if (!result.ok && !result.cancelled) ShowMessage(u"导出失败：" + FromUtf8(result.error), MessageIcon::Error);
  });
}

}  // namespace korv
