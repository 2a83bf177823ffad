#pragma once
// The settings window "设置": edits CaptureConfig and HotkeySettings. It works
// on the records and callbacks it is given, never on globals.
#include <windows.h>

#include <cstdint>
#include <functional>

#include "capture/CaptureConfig.h"
#include "framework/Controls_win.h"
#include "framework/Window_win.h"
#include "settings/HotkeySettings.h"
#include "settings/SettingsForm.h"

namespace korv {

struct SettingsWindowContext {
  CaptureConfig& config;
  HotkeySettings& hotkeys;
  // recordingState: 0 idle, 1 recording, 2 paused. Unset reads as idle.
  std::function<std::int32_t()> recordingState;
  // ClearHotkeys, then AddHotkey for start/pause, then for stop.
  std::function<void()> registerHotkeys;
  // ApplyCaptureConfig: engine set up anew, view brought up to date, settings saved.
  std::function<void()> applyCaptureConfig;
  // Whether the finished prompt is shown; unset reads as shown.
  std::function<bool()> finishedPromptShown;
  // OK with the "录制完毕后显示提示" box changed: shows or skips the prompt
  // from the next stop on.
  std::function<void(bool shown)> setFinishedPromptShown;
};

// Control ids. OK and Cancel are IDOK and IDCANCEL, so Enter and Esc work.
enum SettingsControlId : int {
  kSettingsOk = IDOK,
  kSettingsCancel = IDCANCEL,
  kSettingsTab = 1000,
  kBitDepthCombo,
  kRowStepEdit,
  kCaptureLayeredCheck,
  kAccelerateCheck,
  kIntervalEdit,
  kTitleEdit,
  kBmpRadio,
  kJpgRadio,
  kPngRadio,
  kQualityCombo,
  kStartPauseShiftCheck,
  kStartPauseCtrlCheck,
  kStartPauseAltCheck,
  kStartPauseKeyCombo,
  kStopShiftCheck,
  kStopCtrlCheck,
  kStopAltCheck,
  kStopKeyCombo,
  kHighlightPointerCheck,
  kShowClicksCheck,
  kFinishedPromptCheck,
};

inline constexpr wchar_t kSettingsWindowTitle[] = L"设置";

// One opening of the window. The window is filled anew from the records when
// created; it holds nothing of its own beyond what the controls show.
class SettingsWindow : public Window {
 public:
  explicit SettingsWindow(SettingsWindowContext& ctx);
  ~SettingsWindow() override;  // destroys the window if it is still open

  // Creates and shows the window without a modal loop; 0 on failure.
  // `disableOwner` makes it modal to the owner until it closes.
  HWND Create(HWND owner, bool disableOwner = false);

  HWND control(int id) const { return hwnd() ? GetDlgItem(hwnd(), id) : nullptr; }
  bool closed() const { return closed_; }
  bool accepted() const { return accepted_; }

  // Reads the controls into a form and writes a form into the controls.
  SettingsForm ReadForm() const;
  void WriteForm(const SettingsForm& form);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnDpiChanged() override;

 private:
  void CreateControls();
  void PlaceTabFrame();
  void ShowPage(int page);
  void OnOk();
  void OnFormatClick(int id);
  void Close(bool accepted);

  SettingsWindowContext& ctx_;
  ControlSet common_;  // the tab control, OK and Cancel
  ControlSet recordingPage_;
  ControlSet hotkeyPage_;
  ControlSet effectsPage_;
  bool promptShownAtOpen_ = true;
  HWND owner_ = nullptr;
  bool ownerDisabled_ = false;
  bool closed_ = false;
  bool accepted_ = false;
  bool busy_ = false;  // OK's callbacks may let messages run; no second OK or close meanwhile
};

// Opens the window modally to `owner` and returns when it closes: true when
// OK stored the settings, false for Cancel or the frame's close button.
bool ShowSettingsWindow(HWND owner, SettingsWindowContext& ctx);

}  // namespace korv
