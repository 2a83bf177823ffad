/*
 * Lets the user pick a recording and checks its structure before handing it to the shell, whose
 * default action for an .exe runs it. A file that fails the check is not opened and ends in an
 * error box.
 */
#include "recording/OpenRecording_win.h"

#include <windows.h>

#include <string>

#include "base/WideString.h"
#include "format/RecordingFile.h"
#include "framework/FileDialog_win.h"
#include "framework/MessageBox_win.h"
#include "recording/FinishedPrompt_win.h"

namespace korv {

bool ChooseRecording(FileDialog& dialog, HWND owner) {
  dialog.title = L"打开录像文件";
  dialog.filter = L"录像文件(EXE)|*.exe|所有程序(*.*)|*.*";
  dialog.fileName.clear();
  dialog.defaultExt = L"exe";
  return dialog.ShowOpen(owner);
}

void OpenRecording(FileDialog& dialog, HWND owner) {
  if (!ChooseRecording(dialog, owner)) return;

  // The check reads the whole file, in pieces: a long recording takes a while.
  const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const RecordingCheck check = CheckRecordingFile(dialog.path);
  SetCursor(previous);
  if (!check.Valid()) {
    // The first count that is off becomes the error code: 3 container pieces show 3, while 2 with
    // 5 payload pieces show 5.
    std::size_t count = check.containerPieces != 2 ? check.containerPieces : check.payloadPieces;
    ShowMessage(u"不是有效的播放文件", MessageIcon::Error, u"错误代码:" + WidenAscii<char16_t>(std::to_string(count)));
    return;
  }
  OpenWithDefaultAction(dialog.path);
}

}  // namespace korv
