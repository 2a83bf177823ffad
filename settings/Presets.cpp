#include "settings/Presets.h"

namespace korv {

void AssignPreset(Preset preset, CaptureConfig& config) {
  // This order differs from CaptureConfig's, where captureLayered comes third, so the values are
  // copied by name.
  struct Values {
    std::int32_t bitDepth, rowStep, quality, imageFormat, accelerate, captureLayered, intervalMs;
  };
  // bitDepth 2 is shown as "默认"; the engine records it with 8 bits.
  static constexpr Values kLow{2, 30, 25, 1, 1, 0, 200};
  static constexpr Values kNormal{16, 20, 30, 2, 1, 1, 100};
  static constexpr Values kHigh{32, 5, 100, 1, 1, 1, 30};
  // Any preset other than Low or High takes the Normal row.
  const Values& v = preset == Preset::Low ? kLow : preset == Preset::High ? kHigh : kNormal;
  config.bitDepth = v.bitDepth;
  config.rowStep = v.rowStep;
  config.quality = v.quality;
  config.imageFormat = v.imageFormat;
  config.accelerate = v.accelerate;
  config.captureLayered = v.captureLayered;
  config.playerTitle = DefaultPlayerTitle();
  config.intervalMs = v.intervalMs;
}

void ApplyPreset(Preset preset, CaptureConfig& config,
                 const std::function<void()>& applyCaptureConfig) {
  AssignPreset(preset, config);
  // Calling an empty std::function would throw.
  if (applyCaptureConfig) applyCaptureConfig();
}

}  // namespace korv
