// The settings store, the presets and the hotkeys on the recorder's records.
#include <windows.h>

#include <memory>

#include "app/Recorder_win.h"
#include "base/WideString.h"
#include "framework/MessageBox_win.h"
#include "settings/HotkeyTimer_win.h"
#include "settings/Presets.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsStore.h"

namespace korv {

bool Recorder::SettingsFileExists() { return korv::SettingsFileExists(settingsPath_, settingsFiles_); }

void Recorder::ApplyFirstRunDefaults() {
  korv::ApplyFirstRunDefaults(captureConfig, hotkeySettings, [this] { ApplyCaptureConfig(); });
}

// Checked as the settings window checks: an edited or damaged file gives the
// Normal preset's values where it is bad, and is written back valid at once.
void Recorder::LoadSettings() {
  // Set aside, a valid file takes its place and can remember a run again.
  if (SetAsideUnreadableSettings(settingsPath_, settingsFiles_))
    setAsideSettings_ = SetAsideSettingsPath(settingsPath_).wstring();
  bool skipFinishedPrompt = session_.skipFinishedPrompt();
  LoadCheckedSettings(settingsPath_, captureConfig, hotkeySettings, skipFinishedPrompt, settingsFiles_);
  session_.SetSkipFinishedPrompt(skipFinishedPrompt);
}

void Recorder::TellSettingsSetAside() {
  if (setAsideSettings_.empty()) return;
  const std::u16string bad = ToU16(setAsideSettings_);
  setAsideSettings_.clear();
  ShowMessage(u"设置文件无法读取，已改名保留为：\r\n" + bad + u"\r\n现在使用默认设置。", MessageIcon::Exclamation);
}

void Recorder::SaveSettings() {
  korv::SaveSettings(settingsPath_, captureConfig, hotkeySettings, settingsFiles_);
}

void Recorder::SetFinishedPromptShown(bool shown) {
  session_.SetSkipFinishedPrompt(!shown);
  StoreFinishedPromptShown(settingsPath_, shown, settingsFiles_);
}

void Recorder::ChoosePreset(Preset preset) {
  // The items are disabled while a run exists; a command queued before that
  // must not change the run's settings either.
  if (session_.recordingState() != RecordingState::Idle) return;
  AssignPreset(preset, captureConfig);
  ApplyCaptureConfig();
}

void Recorder::RegisterHotkeys() {
  if (!hotkeys_) hotkeys_ = std::make_unique<HotkeyTimer>();
  HotkeyRegistry& registry = hotkeys_->Registry();
  registry.ClearHotkeys();
  // Neither key starts a run; one pressed during a start or a stop runs after it.
  registry.AddHotkey([this](const Text&) { OnMainWindow([this] { session_.HotkeyTogglePause(); }); },
                     hotkeySettings.startPause.key, hotkeySettings.startPause.modifiers);
  registry.AddHotkey([this](const Text&) { OnMainWindow([this] { session_.HotkeyStop(); }); }, hotkeySettings.stop.key,
                     hotkeySettings.stop.modifiers);
}

void Recorder::FreeHotkeyRegistry() { hotkeys_.reset(); }

}  // namespace korv
