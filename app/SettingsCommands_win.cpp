// The settings store, the presets and the hotkeys on the recorder's records.
#include <windows.h>

#include <memory>

#include "app/Recorder_win.h"
#include "recording/RunFiles_win.h"
#include "settings/HotkeyTimer_win.h"
#include "settings/Presets.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsStore.h"

namespace korv {

bool Recorder::SettingsFileExists() { return korv::SettingsFileExists(SettingsFilePath(), RecorderSettingsFiles()); }

void Recorder::ApplyFirstRunDefaults() {
  korv::ApplyFirstRunDefaults(captureConfig, hotkeySettings, [this] { ApplyCaptureConfig(); });
}

// Checked as the settings window checks: an edited or damaged file gives the
// Normal preset's values where it is bad, and is written back valid at once.
void Recorder::LoadSettings() {
  LoadCheckedSettings(SettingsFilePath(), captureConfig, hotkeySettings, skipFinishedPrompt, RecorderSettingsFiles());
}

void Recorder::SaveSettings() {
  korv::SaveSettings(SettingsFilePath(), captureConfig, hotkeySettings, RecorderSettingsFiles());
}

void Recorder::ChoosePreset(Preset preset) {
  // The items are disabled while a run exists; a command queued before that
  // must not change the run's settings either.
  if (run.recordingState() != RecordingState::Idle) return;
  AssignPreset(preset, captureConfig);
  ApplyCaptureConfig();
}

void Recorder::RegisterHotkeys() {
  if (!hotkeys_) hotkeys_ = std::make_unique<HotkeyTimer>();
  HotkeyRegistry& registry = hotkeys_->Registry();
  registry.ClearHotkeys();
  // Neither key starts a run; one pressed during a start or a stop runs after it.
  registry.AddHotkey([this](const Text&) { OnMainWindow(korv::HotkeyTogglePause); },
                     hotkeySettings.startPause.key, hotkeySettings.startPause.modifiers);
  registry.AddHotkey([this](const Text&) { OnMainWindow(korv::HotkeyStop); }, hotkeySettings.stop.key,
                     hotkeySettings.stop.modifiers);
}

void Recorder::FreeHotkeyRegistry() { hotkeys_.reset(); }

}  // namespace korv
