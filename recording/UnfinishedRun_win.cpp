// Finishing, at the next start, a run that ended without its stop.
#include <windows.h>

#include <string>

#include "base/WideString.h"
#include "format/RecordingFile.h"
#include "framework/MessageBox_win.h"
#include "framework/Scoped_win.h"
#include "recording/RecordingSession_win.h"
#include "recording/RunFiles_win.h"
#include "settings/RunStore.h"

namespace korv {
namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void RecordingSession::RemoveLeftoverTemporaries() {
  store_.RemoveLeftoverTemporary();
  const std::wstring unfinished = store_.UnfinishedRunPath();
  if (!unfinished.empty()) DeleteFileW(BuildTempOf(unfinished).c_str());
}

void RecordingSession::OfferUnfinishedRun() {
  if (Admit(phase_, SessionCommand::OfferUnfinished) != Admission::Run) return;
  const std::wstring path = store_.UnfinishedRunPath();
  if (path.empty()) return;
  if (!Exists(CompanionOf(path))) {
    // Its stop got as far as removing the companion.
    store_.RememberUnfinishedRun(L"");
    return;
  }
  if (CheckRecordingFile(path).Valid()) {
    // Killed after the finished file was in place.
    DeleteFileW(CompanionOf(path).c_str());
    store_.RememberUnfinishedRun(L"");
    return;
  }
  // A stream that another recorder still writes cannot be opened without
  // write sharing: that run is not unfinished.
  {
    ScopedHandle probe(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe && GetLastError() == ERROR_SHARING_VIOLATION) return;
  }

  const std::u16string shown = ToU16(path);
  // The question and the build are no moment for a start or a stop.
  EnterPhase(SessionPhase::Building);
  const int answer = ShowMessage(u"发现未完成的录像：" + shown + u"\r\n是否现在完成它？", MessageIcon::Question,
                                 u"询问", MessageButtons::YesNo);
  EndTransition(SessionPhase::Idle);
  if (answer != IDYES) {
    store_.RememberUnfinishedRun(L"");
    return;
  }

  const std::optional<RunCompanion> companion = ReadRunCompanion(path);
  std::optional<std::size_t> frames;
  if (companion) frames = CutToWholeFrames(path);
  if (!companion || !frames) {
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + shown, MessageIcon::Error);
    if (!companion) store_.RememberUnfinishedRun(L"");
    return;
  }
  const RecordingTrailer trailer = TrailerFromCompanion(*companion, *frames);
  EnterPhase(SessionPhase::Building);
  const bool built = builder_.Finish(path, trailer, true);
  EndTransition(SessionPhase::Idle);
  if (!built) {
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + shown, MessageIcon::Error);
    return;
  }
  store_.RememberUnfinishedRun(L"");
  if (facts_.silentStop) return;
  OfferFinishedPrompt(path, trailer.elapsedMs);
}

}  // namespace korv
