// Finishing, at the next start, a run that ended without its stop.
#include <windows.h>

#include <string>

#include "base/WideString.h"
#include "format/CompanionCheck.h"
#include "format/RecordingFile.h"
#include "framework/MessageBox_win.h"
#include "framework/Scoped_win.h"
#include "recording/FinishRecording_win.h"
#include "recording/RecordingSession_win.h"
#include "recording/RunFiles_win.h"
#include "settings/RunStore.h"

namespace korv {
namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A stream that another recorder still writes cannot be opened without
// write sharing: that run is not unfinished.
bool WrittenElsewhere(const std::wstring& path) {
  ScopedHandle probe(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

bool IsEmptyFile(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
         !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
}

// Why the companion's values cannot make the recording; empty when they can.
std::u16string CompanionRefusal(const RunCompanion& companion, const CheckedCompanion& checked) {
  if (!checked.intervalMs)
    return u"伴随文件中的录制间隔 " + WidenAscii<char16_t>(std::to_string(companion.intervalMs)) +
           u" 毫秒不在 30 到 800 之间。";
  if (!checked.screenSizeText) return u"伴随文件中的屏幕大小无效，关键帧也给不出大小。";
  return {};
}

}  // namespace

void RecordingSession::RemoveLeftoverTemporaries() {
  store_.RemoveLeftoverTemporary();
  // Only a run that its companion shows to be ours had a build under way.
  const std::wstring unfinished = store_.UnfinishedRunPath();
  if (!unfinished.empty() && ReadRunCompanion(unfinished)) DeleteFileW(BuildTempOf(unfinished).c_str());
}

bool RecordingSession::SettleUnfinishedWithoutAsking(const std::wstring& path) {
  if (!Exists(CompanionOf(path))) {
    // Either its stop got as far as removing the companion, or it was killed
    // between creating the output and writing the companion: an empty output
    // is that run's and holds nothing.
    if (IsEmptyFile(path) && !WrittenElsewhere(path)) DeleteFileW(path.c_str());
    store_.RememberUnfinishedRun(L"");
    return true;
  }
  if (CheckRecordingFile(path).Valid()) {
    // Killed after the finished file was in place.
    DeleteFileW(CompanionOf(path).c_str());
    store_.RememberUnfinishedRun(L"");
    return true;
  }
  return WrittenElsewhere(path);
}

void RecordingSession::OfferUnfinishedRun() {
  if (Admit(phase_, SessionCommand::OfferUnfinished) != Admission::Run) return;
  const std::wstring path = store_.UnfinishedRunPath();
  if (path.empty() || SettleUnfinishedWithoutAsking(path)) return;
  // The question and the build are no moment for a start or a stop.
  EnterPhase(SessionPhase::Building);
  const int answer = ShowMessage(u"发现未完成的录像：" + ToU16(path) + u"\r\n是否现在完成它？",
                                 MessageIcon::Question, u"询问", MessageButtons::YesNo);
  EndTransition(SessionPhase::Idle);
  if (answer != IDYES) {
    store_.RememberUnfinishedRun(L"");
    return;
  }
  FinishUnfinishedRun(path);
}

void RecordingSession::FinishUnfinishedRun(const std::wstring& path) {
  const std::u16string shown = ToU16(path);
  std::optional<RunCompanion> companion = ReadRunCompanion(path);
  // The companion is outside input like the settings file: a title that would
  // cut the payload's fields apart or a size no picture has is not built in.
  std::u16string refused;
  if (companion) {
    const CheckedCompanion checked = CheckRunCompanion(*companion);
    refused = CompanionRefusal(*companion, checked);
    if (refused.empty()) {
      companion->intervalMs = *checked.intervalMs;
      companion->playerTitle = checked.playerTitle;
      companion->screenSizeText = *checked.screenSizeText;
    }
  }
  // A run of this version wrote its recording as it went; an older one left
  // the raw frame stream.
  const bool live = companion && refused.empty() && IsLiveRecording(path);
  std::optional<std::size_t> frames;
  if (companion && refused.empty() && !live) frames = CutToWholeFrames(path);
  if (!companion || !refused.empty() || (!live && !frames)) {
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + shown + (refused.empty() ? u"" : u"\r\n" + refused),
                MessageIcon::Error);
    // Asking again at every start would not change the answer.
    if (!companion || !refused.empty()) store_.RememberUnfinishedRun(L"");
    return;
  }
  EnterPhase(SessionPhase::Building);
  RecordingCheck refusal;
  std::size_t kept = 0;
  const bool built = live ? builder_.FinishLeft(path, *companion, &kept, &refusal)
                          : builder_.Finish(path, TrailerFromCompanion(*companion, *frames), true, &refusal);
  const RecordingTrailer trailer = TrailerFromCompanion(*companion, live ? kept : *frames);
  EndTransition(SessionPhase::Idle);
  if (!built) {
    const bool ruleRefused = refusal.containerPieces != 0;
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + shown + (ruleRefused ? u"\r\n" + BuildRefusalText(refusal) : u""),
                MessageIcon::Error);
    if (ruleRefused) store_.RememberUnfinishedRun(L"");
    return;
  }
  store_.RememberUnfinishedRun(L"");
  if (facts_.silentStop) return;
  OfferFinishedPrompt(path, trailer.elapsedMs);
}

}  // namespace korv
