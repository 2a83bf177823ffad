/*
 * Shows the modal prompt that follows a finished recording and carries out the button chosen
 * there. ShowFinishedPrompt creates a FinishedPrompt and blocks in Run; OnCreate fills in the
 * controls, and HandleMessage starts Explorer or the file and then ends the modal loop. The
 * checkbox is read while the window is being destroyed and reaches the caller as Run's result.
 */
#include "recording/FinishedPrompt_win.h"

#include <shellapi.h>

#include <vector>

#include "base/WideString.h"
#include "format/FormatDuration.h"
#include "framework/Scoped_win.h"

namespace korv {
namespace {

constexpr const wchar_t* kPromptClass = L"KorvaneFinishedPrompt";

constexpr ControlSpec kPromptControls[] = {
    {kIdPromptPicture, ControlKind::Label, L"", 7, 14, 32, 32, 0, SS_ICON},
    {kIdPromptSummary, ControlKind::Label, L"录制完毕", 56, 13, 280, 25},
    {kIdPromptDontAsk, ControlKind::CheckBox, L"下次不再提示", 56, 38, 96, 16},
    {kIdPromptOpenFolder, ControlKind::Button, L"打开所在目录", 112, 56, 87, 20},
    {kIdPromptPlay, ControlKind::Button, L"播放", 203, 56, 64, 20},
    {kIdPromptClose, ControlKind::Button, L"关闭", 272, 56, 64, 20},
};

// The size comes from the directory entry, so the file itself is not opened. Only the low 32 bits
// are kept, as a signed value: 3000000000 bytes come out as -1294967296.
std::int32_t FileSizeLow(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  ScopedFind found(FindFirstFileW(path.c_str(), &data));
  if (!found) return -1;
  return static_cast<std::int32_t>(data.nFileSizeLow);
}

}  // namespace

std::wstring FinishedSummary(const std::wstring& path, std::int32_t elapsedMs) {
  return L"录制完毕；用时：" + WidenAscii(FormatDuration(elapsedMs)) + L"；大小：" +
         std::to_wstring(FileSizeLow(path));
}

// For C:\a b\x.exe this gives explorer.exe /select,"C:\a b\x.exe".
std::wstring ExplorerSelectCommand(const std::wstring& path) { return L"explorer.exe /select,\"" + path + L"\""; }

void StartProgram(const std::wstring& commandLine) {
  // CreateProcessW may write into the command line.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  // The iterators leave out the string's terminator, which CreateProcessW needs.
  line.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Without this flag wShowWindow would be ignored.
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    // Both handles belong to the caller after a successful start; closing them does not end the
    // program.
    ScopedHandle thread(pi.hThread), process(pi.hProcess);
    WaitForInputIdle(process.get(), 1000);
  }
}

void OpenWithDefaultAction(const std::wstring& path) {
  ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, L"", SW_SHOWNORMAL);
}

FinishedPrompt::FinishedPrompt(std::wstring path, std::int32_t elapsedMs)
    : path_(std::move(path)), elapsedMs_(elapsedMs) {}

bool FinishedPrompt::Run(HWND owner) {
  // If the window is never created, no WM_DESTROY sets the choice, and this false is what the
  // caller gets.
  dontAskAgain_ = false;
  RunCentred(owner, kPromptClass, kFinishedPromptTitle, 346, 103);
  return dontAskAgain_;
}

void FinishedPrompt::OnCreate() {
  controls_.Create(hwnd(), kPromptControls);
  SendMessageW(controls_[kIdPromptPicture], STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_INFORMATION)),
               0);
  // Replaces the short text from the control table, which lacks the duration and size.
  SetWindowTextW(controls_[kIdPromptSummary], FinishedSummary(path_, elapsedMs_).c_str());
}

LRESULT FinishedPrompt::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      // Other notifications from the controls go on to the base class.
      if (HIWORD(wp) != BN_CLICKED) break;
      switch (LOWORD(wp)) {
        case kIdPromptOpenFolder:
          // The prompt stays open until StartProgram returns, which can take up to its one-second
          // wait.
          StartProgram(ExplorerSelectCommand(path_));
          EndModal();
          return 0;
        case kIdPromptPlay:
          OpenWithDefaultAction(path_);
          EndModal();
          return 0;
        case kIdPromptClose:
          EndModal();
          return 0;
      }
      break;
    // A parent gets WM_DESTROY before its child windows are destroyed, so the checkbox can still
    // be asked here; after Run's modal loop it would be gone.
    case WM_DESTROY:
      // However the prompt closes, the box's choice is kept.
      dontAskAgain_ = SendMessageW(controls_[kIdPromptDontAsk], BM_GETCHECK, 0, 0) == BST_CHECKED;
      break;
  }
  return ModalWindow::HandleMessage(msg, wp, lp);
}

bool ShowFinishedPrompt(HWND owner, const std::wstring& path, std::int32_t elapsedMs) {
  FinishedPrompt prompt(path, elapsedMs);
  return prompt.Run(owner);
}

}  // namespace korv
