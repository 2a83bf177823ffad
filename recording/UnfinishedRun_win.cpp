// Finishing, at the next start, a run that ended without its stop.
#include <windows.h>

#include <string>

#include "base/WideString.h"
#include "format/RecordingFile.h"
#include "framework/MessageBox_win.h"
#include "framework/Window_win.h"
#include "recording/FinishRecording_win.h"
#include "recording/FinishedPrompt_win.h"
#include "recording/RecordingControl_win.h"
#include "recording/RunFiles_win.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsStore.h"

namespace korv {
namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void RemoveLeftoverTemporaries() {
  DeleteFileW(SettingsTempPath(SettingsFilePath()).c_str());
  const std::wstring unfinished = UnfinishedRunPath();
  if (!unfinished.empty()) DeleteFileW(BuildTempOf(unfinished).c_str());
}

void OfferUnfinishedRun(RecordingContext& ctx) {
  if (ctx.run.recordingState() != RecordingState::Idle || ctx.run.transitionRunning) return;
  const std::wstring path = UnfinishedRunPath();
  if (path.empty()) return;
  if (!Exists(CompanionOf(path))) {
    // Its stop got as far as removing the companion.
    RememberUnfinishedRun(L"");
    return;
  }
  if (CheckRecordingFile(path).Valid()) {
    // Killed after the finished file was in place.
    DeleteFileW(CompanionOf(path).c_str());
    RememberUnfinishedRun(L"");
    return;
  }
  // A stream that another recorder still writes cannot be opened without
  // write sharing: that run is not unfinished.
  {
    HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) return;
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
  }

  const std::u16string shown = ToU16(path);
  ctx.run.transitionRunning = true;
  const int answer = ShowMessage(u"发现未完成的录像：" + shown + u"\r\n是否现在完成它？", MessageIcon::Question,
                                 u"询问", MessageButtons::YesNo);
  ctx.run.transitionRunning = false;
  if (answer != IDYES) {
    RememberUnfinishedRun(L"");
    return;
  }

  const std::optional<RunCompanion> companion = ReadRunCompanion(path);
  std::optional<std::size_t> frames;
  if (companion) frames = CutToWholeFrames(path);
  if (!companion || !frames) {
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + shown, MessageIcon::Error);
    if (!companion) RememberUnfinishedRun(L"");
    return;
  }
  const RecordingTrailer trailer = TrailerFromCompanion(*companion, *frames);
  ctx.run.transitionRunning = true;
  const bool built = FinishRecordingFile(path, trailer, true);
  ctx.run.transitionRunning = false;
  if (!built) {
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + shown, MessageIcon::Error);
    return;
  }
  RememberUnfinishedRun(L"");
  if (ctx.run.silentStop) return;
  if (!ctx.skipFinishedPrompt && ShowFinishedPrompt(ctx.mainWindow.hwnd(), path, trailer.elapsedMs)) {
    ctx.skipFinishedPrompt = true;
    StoreSkipFinishedPrompt(SettingsFilePath(), RecorderSettingsFiles());
  }
}

}  // namespace korv
