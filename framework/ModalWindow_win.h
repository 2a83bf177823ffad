#pragma once
// A top-level window shown modally over an owner: the owner is disabled
// until the window is gone, while a nested message loop keeps timers and
// other windows of the thread running.
#include <windows.h>

#include <optional>

#include "framework/Window_win.h"

namespace korv {

// The modal loop: runs the thread's messages, dialog keys going to `window`,
// until the window is gone. A WM_QUIT met meanwhile ends the loop; its exit
// code is returned for the caller to post again once it has cleaned up.
std::optional<int> RunModalLoop(const Window& window);

class ModalWindow : public Window {
 public:
  // Creates the window (layout.parent is replaced by `owner`), shows it and
  // returns when it has been destroyed. A WM_QUIT met meanwhile ends the
  // modal loop and is posted again for the outer loop.
  void RunModal(HWND owner, WindowSpec layout);
  // A captioned pop-up of that outer size (designed at 96 DPI), centred over
  // the owner (or on the screen when the owner is hidden), shown as RunModal
  // shows it.
  void RunCentred(HWND owner, const wchar_t* className, const wchar_t* title, int width, int height);
  // Closes the window: re-enables the owner first, so that activation goes
  // back to it and not to some other program.
  void EndModal();
  bool running() const { return running_; }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  // Called after creation, before the window is shown.
  virtual void OnCreate() {}

 private:
  HWND owner_ = nullptr;
  bool running_ = false;
};

}  // namespace korv
