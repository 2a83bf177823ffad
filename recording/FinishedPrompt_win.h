#pragma once
// The prompt "系统提示" after a recording file has been written: duration and
// size, and the choice to show the file in Explorer, play it or close.
#include <windows.h>

#include <cstdint>
#include <string>

#include "framework/Controls_win.h"
#include "framework/ModalWindow_win.h"

namespace korv {

enum FinishedPromptControlId : int {
  kIdPromptPicture = 1,  // "图片框1"
  kIdPromptSummary,      // "标签1"
  kIdPromptDontAsk,      // "选择框1"
  kIdPromptOpenFolder,   // "按钮3"
  kIdPromptPlay,         // "按钮2"
  kIdPromptClose,        // "按钮1"
};

inline constexpr const wchar_t* kFinishedPromptTitle = L"系统提示";

// "录制完毕；用时：" + duration + "；大小：" + size in bytes (low 32 bits,
// signed; -1 when the file is missing).
std::wstring FinishedSummary(const std::wstring& path, std::int32_t elapsedMs);
// The command line that shows `path` selected in Explorer; the path is
// quoted so that spaces and commas in it select the right file.
std::wstring ExplorerSelectCommand(const std::wstring& path);
// Starts a program command line in a normal window and waits at most a
// second for it to become idle; a failure is not reported.
void StartProgram(const std::wstring& commandLine);

class FinishedPrompt : public ModalWindow {
 public:
  FinishedPrompt(std::wstring path, std::int32_t elapsedMs);
  // Returns when the prompt is closed: true when its "下次不再提示" box was
  // checked then, however it was closed.
  bool Run(HWND owner);
  HWND control(int id) const { return controls_[id]; }

 protected:
  void OnCreate() override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  std::wstring path_;
  std::int32_t elapsedMs_;
  ControlSet controls_;
  bool dontAskAgain_ = false;
};

// Opens the prompt modally and returns when it is closed, with the choice of
// its "下次不再提示" box; keeping that choice is the caller's.
bool ShowFinishedPrompt(HWND owner, const std::wstring& path, std::int32_t elapsedMs);

// Opens `path` with its type's default action (no verb, no parameters, empty
// working directory, normal window); the result is not examined.
void OpenWithDefaultAction(const std::wstring& path);

}  // namespace korv
