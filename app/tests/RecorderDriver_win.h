#pragma once
// Driving the recorder's main window in-process as a user would: the common
// file dialogs filled in through their name box, messages run for a while.
#include <windows.h>

#include <filesystem>
#include <string>

#include "app/Recorder_win.h"
#include "app/Startup_win.h"
#include "app/tests/WineHelpers.h"
#include "base/Gbk.h"
#include "settings/SettingsFilePath_win.h"

namespace korv::test {

struct ThreadWindowSearch {
  const std::wstring* title;
  const wchar_t* cls;  // null: any class
  HWND found = nullptr;
};

inline BOOL CALLBACK MatchThreadWindow(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<ThreadWindowSearch*>(lp);
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 63);
  if (IsWindowVisible(h) && TextOf(h) == *s->title && (!s->cls || std::wstring(cls) == s->cls)) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

// A visible top-level window of this thread with that title (and class).
inline HWND FindThreadWindow(const std::wstring& title, const wchar_t* cls = nullptr) {
  ThreadWindowSearch s{&title, cls};
  EnumThreadWindows(GetCurrentThreadId(), MatchThreadWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// The file dialog's name box is a combo box (cmb13) in the Explorer-style
// template, an edit (edt1) in older ones. False while the dialog is not up.
inline bool FillFileDialog(const wchar_t* title, const std::wstring& path) {
  HWND dlg = FindThreadWindow(title, L"#32770");
  if (!dlg) return false;
  HWND name = GetDlgItem(dlg, 0x47c);
  if (!name) name = GetDlgItem(dlg, 0x480);
  if (!name) return false;
  SetWindowTextW(name, path.c_str());
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  return true;
}

inline bool CancelFileDialog(const wchar_t* title) {
  HWND dlg = FindThreadWindow(title, L"#32770");
  if (!dlg) return false;
  PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  return true;
}

// Lets messages run for `ms` milliseconds.
inline void PumpFor(DWORD ms) {
  DWORD end = GetTickCount() + ms;
  PumpUntil([end] { return static_cast<LONG>(GetTickCount() - end) >= 0; }, 100000);
}

// A settings file that the next main window loads: raw 8-bit frames (quick
// to capture and encode), row step 15, 100 ms, F9 and F10.
inline void SaveQuickRecordingSettings() {
  recorder()->run.SetStateForTests(RecordingState::Idle);
  recorder()->captureConfig = {};
  recorder()->captureConfig.bitDepth = 8;
  recorder()->captureConfig.rowStep = 15;
  recorder()->captureConfig.quality = 30;
  recorder()->captureConfig.imageFormat = 3;
  recorder()->captureConfig.playerTitle = Utf8ToGbk("正在播放");
  recorder()->captureConfig.intervalMs = 100;
  recorder()->hotkeySettings.startPause = {VK_F9, 0};
  recorder()->hotkeySettings.stop = {VK_F10, 0};
  std::error_code ec;
  std::filesystem::remove(SettingsFilePath(), ec);
  recorder()->SaveSettings();
}

// A fresh path in the temporary folder for a recording.
inline std::wstring TempRecordingPath(const wchar_t* prefix) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + prefix + std::to_wstring(GetTickCount()) + L".exe";
}

}  // namespace korv::test
