#pragma once
// A window timer given by its period: non-zero runs it (WM_TIMER with this
// id on the owner's thread), 0 stops it.
#include <windows.h>

namespace korv {

class WindowTimer {
 public:
  WindowTimer() = default;
  WindowTimer(HWND owner, UINT_PTR id) : owner_(owner), id_(id) {}
  ~WindowTimer() { SetPeriod(0); }
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  void Bind(HWND owner, UINT_PTR id) {
    SetPeriod(0);
    owner_ = owner;
    id_ = id;
  }
  void SetPeriod(UINT ms) {
    if (!owner_) return;
    if (ms) {
      // SetTimer on a running id restarts it with the new period.
      if (SetTimer(owner_, id_, ms, nullptr)) period_ = ms;
    } else if (period_) {
      KillTimer(owner_, id_);
      period_ = 0;
    }
  }
  UINT period() const { return period_; }
  bool running() const { return period_ != 0; }
  UINT_PTR id() const { return id_; }

 private:
  HWND owner_ = nullptr;
  UINT_PTR id_ = 0;
  UINT period_ = 0;
};

}  // namespace korv
