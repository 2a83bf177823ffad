// The settings store, the presets and the hotkeys as the recorder's globals
// use them.
#include <windows.h>

#include <memory>

#include "app/Commands.h"
#include "app/Globals.h"
#include "settings/HotkeyTimer_win.h"
#include "settings/Presets.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsStore.h"

namespace korv {
namespace {

// The hotkey registry with its poll timer; made by the first registration.
std::unique_ptr<HotkeyTimer> hotkeys;

}  // namespace

bool SettingsFileExists() { return korv::SettingsFileExists(SettingsFilePath(), Win32SettingsFiles()); }

void ApplyFirstRunDefaults() {
  if (!captureConfig) return;
  korv::ApplyFirstRunDefaults(*captureConfig, hotkeySettings, [] { ApplyCaptureConfig(); });
}

void LoadSettings() {
  if (!captureConfig) return;
  korv::LoadSettings(SettingsFilePath(), *captureConfig, hotkeySettings, skipFinishedPrompt, Win32SettingsFiles());
}

void SaveSettings() {
  if (!captureConfig) return;
  korv::SaveSettings(SettingsFilePath(), *captureConfig, hotkeySettings, Win32SettingsFiles());
}

void ChoosePreset(Preset preset) {
  if (!captureConfig) return;
  AssignPreset(preset, *captureConfig);
  ApplyCaptureConfig();
}

void RegisterHotkeys() {
  if (!hotkeys) hotkeys = std::make_unique<HotkeyTimer>();
  HotkeyRegistry& registry = hotkeys->Registry();
  registry.ClearHotkeys();
  // Neither key starts a run: each tests the state when it fires.
  registry.AddHotkey(
      [](const Text&) {
        if (recordingState != RecordingState::Idle) ToggleRecording();
      },
      hotkeySettings.startPause.key, hotkeySettings.startPause.modifiers);
  registry.AddHotkey(
      [](const Text&) {
        if (recordingState != RecordingState::Idle) StopRecording();
      },
      hotkeySettings.stop.key, hotkeySettings.stop.modifiers);
}

void FreeHotkeyRegistry() { hotkeys.reset(); }

}  // namespace korv
