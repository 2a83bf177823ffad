#pragma once
// The control window "控制" beside the player's main window: the toolbar
// "工具条1" over the position bar, whose clicks seek.
#include <windows.h>

#include <cstdint>

#include "framework/Controls_win.h"
#include "framework/Toolbar_win.h"
#include "framework/Window_win.h"
#include "player/PlaybackMath.h"

namespace korv {

class ControlWindow : public Window {
 public:
  // What the window's toolbar, keys and bar ask of the player.
  class Host {
   public:
    // A toolbar command (PlayerIds.h); false for any other id.
    virtual bool OnToolCommand(int id) = 0;
    virtual bool OnKey(WPARAM key, LPARAM flags) = 0;
    virtual void OnBarClicked(std::int32_t x, std::int32_t width) = 0;
    // While the player exits, the close box closes the window.
    virtual bool Exiting() const = 0;

   protected:
    ~Host() = default;
  };

  explicit ControlWindow(Host& host) : host_(host) {}

  // Hidden, owned by `main` and placed beside it; `main` outlives it.
  void Create(const Window& main);
  bool visible() const { return hwnd() && IsWindowVisible(hwnd()); }
  // Beside the main window, which has moved or changed its size.
  void Place();
  void ToggleVisible();
  // The bar and the caption at `frame` of `count`.
  void ShowPosition(std::int32_t frame, std::int32_t count, std::int32_t durationMs);
  // The play button as pause while playing, as play otherwise.
  void ShowPlaying(bool playing);
  // The check states of the speed buttons; without a toolbar `s` stays.
  void ReadSpeedChecks(SpeedButtons& s) const;
  void WriteSpeedChecks(const SpeedButtons& s);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  bool HasToolbar() const { return hwnd() && toolbar_.hwnd(); }

  Host& host_;
  const Window* main_ = nullptr;
  ControlSet controls_;
  Toolbar toolbar_;
};

}  // namespace korv
