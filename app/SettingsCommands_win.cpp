// The settings store, the presets and the hotkeys on the recorder's records.
#include <windows.h>

#include <memory>

#include "app/Recorder_win.h"
#include "recording/RunFiles_win.h"
#include "settings/HotkeyTimer_win.h"
#include "settings/Presets.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsStore.h"

namespace korv {

bool Recorder::SettingsFileExists() { return korv::SettingsFileExists(SettingsFilePath(), RecorderSettingsFiles()); }

void Recorder::ApplyFirstRunDefaults() {
  korv::ApplyFirstRunDefaults(captureConfig, hotkeySettings, [this] { ApplyCaptureConfig(); });
}

void Recorder::LoadSettings() {
  korv::LoadSettings(SettingsFilePath(), captureConfig, hotkeySettings, skipFinishedPrompt, RecorderSettingsFiles());
}

void Recorder::SaveSettings() {
  korv::SaveSettings(SettingsFilePath(), captureConfig, hotkeySettings, RecorderSettingsFiles());
}

void Recorder::ChoosePreset(Preset preset) {
  AssignPreset(preset, captureConfig);
  ApplyCaptureConfig();
}

void Recorder::RegisterHotkeys() {
  if (!hotkeys_) hotkeys_ = std::make_unique<HotkeyTimer>();
  HotkeyRegistry& registry = hotkeys_->Registry();
  registry.ClearHotkeys();
  // Neither key starts a run: each tests the state when it fires.
  registry.AddHotkey(
      [this](const Text&) {
        if (run.recordingState() != RecordingState::Idle) ToggleRecording();
      },
      hotkeySettings.startPause.key, hotkeySettings.startPause.modifiers);
  registry.AddHotkey(
      [this](const Text&) {
        if (run.recordingState() != RecordingState::Idle) StopRecording();
      },
      hotkeySettings.stop.key, hotkeySettings.stop.modifiers);
}

void Recorder::FreeHotkeyRegistry() { hotkeys_.reset(); }

}  // namespace korv
