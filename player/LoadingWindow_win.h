#pragma once
// The loading window: a bar in the middle of the screen, with the label
// "正在载入..." over it until a pass over the payload begins; the messages
// of a load that fails.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "format/RecordingFile.h"
#include "framework/Controls_win.h"
#include "framework/Window_win.h"

namespace korv {

// The message of a recording that cannot be loaded: `pieces` is the count
// that broke the validity rule.
void ShowLoadError(LoadError error, std::size_t pieces);

class LoadingWindow {
 public:
  // Shown without taking the focus; nothing when it cannot be made.
  void Create();
  // `done` of `count` pieces of the payload gone through.
  void Progress(std::size_t done, std::size_t count);
  void Close();

 private:
  Window window_;
  ControlSet controls_;
  bool labelGone_ = false;
  std::int32_t shownPercent_ = -1;
};

}  // namespace korv
