#pragma once
// The three quality presets of the "设置(&T)" menu. Each replaces all eight
// fields of CaptureConfig; hotkeys and the finished-prompt flag stay as they are.
#include <functional>

#include "base/Bytes.h"
#include "capture/CaptureConfig.h"
#include "format/PlayerTitle.h"

namespace korv {

enum class Preset { Low, Normal, High };

// Assigns the preset's values in the fixed field order.
void AssignPreset(Preset preset, CaptureConfig& config);

// The menu command: assigns the preset, then applyCaptureConfig (which sets
// the engine up, refreshes the view and saves the settings).
void ApplyPreset(Preset preset, CaptureConfig& config,
                 const std::function<void()>& applyCaptureConfig);

}  // namespace korv
