#pragma once
// The about window "关于": a title label and a group box with four notes.
// Esc closes it, as its close box does.
#include "framework/Controls_win.h"
#include "framework/ModalWindow_win.h"

namespace korv {

enum AboutControlId : int {
  kIdAboutTitle = 1,  // "标签1"
  kIdAboutGroup,      // "分组框1"
  kIdAboutNotes,      // "标签2"
};

inline constexpr const wchar_t* kAboutTitle = L"关于";

class AboutWindow : public ModalWindow {
 public:
  // Shows the window over `owner` and returns when it is closed.
  void Run(HWND owner);
  HWND control(int id) const { return controls_[id]; }

 protected:
  void OnCreate() override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  ControlSet controls_;
};

}  // namespace korv
