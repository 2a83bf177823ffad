#pragma once
// The recorder's commands: one operation each, whatever starts it.
#include "settings/Presets.h"

namespace korv {

// Runs the operation of a menu, tray-menu or toolbar command id.
void RunCommand(int id);

// Defined with the main window.
void ToggleLiveView();
void LiveViewTick();
void ExitProgram();
void OpenAboutWindow();

// Recording control.
void ToggleRecording();
void StopRecording();
void RecordTick();
void BlinkTick();
void ApplyCaptureConfig();
void RefreshView();
// Opening a recording with its default action.
void OpenRecording();
// The settings window, modal over the main window.
void OpenSettingsWindow();
// A quality preset chosen from the menu.
void ChoosePreset(Preset preset);
// Saving what the view shows as a bitmap file.
void SaveScreenshot();

// Settings store and hotkeys, as the main window's creation and destroy
// handlers and the shutdown use them.
bool SettingsFileExists();
void ApplyFirstRunDefaults();
void LoadSettings();
void SaveSettings();
// AddHotkey for the start/pause key, then for the stop key.
void RegisterHotkeys();
// Frees every registration with its argument text, then the list.
void FreeHotkeyRegistry();

}  // namespace korv
