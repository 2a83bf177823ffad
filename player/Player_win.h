#pragma once
// The player program: plays the recording appended to its own executable,
// inflating it from the file as it goes, in a stretched view on one worker
// thread; seeks compose the picture of the position they go to.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "framework/Controls_win.h"
#include "framework/Scoped_win.h"
#include "framework/Toolbar_win.h"
#include "framework/Window_win.h"
#include "player/OwnFile_win.h"
#include "player/PlayProtocol.h"
#include "player/PlaybackMath.h"
#include "player/PlaybackSource.h"
#include "view/FrameView_win.h"

namespace korv {

class Player : private PlayHost {
 public:
  Player() = default;
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Creates the windows (the main window's creation loads the recording),
  // runs the message loop and returns the exit code.
  int Run(HINSTANCE instance);

 private:
  using Handler = LRESULT (Player::*)(HWND, UINT, WPARAM, LPARAM);
  // A window of the player whose messages go to one of its handlers.
  class PlayerWindow : public Window {
   public:
    PlayerWindow(Player& player, Handler handler) : player_(player), handler_(handler) {}

   protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
      return (player_.*handler_)(hwnd(), msg, wp, lp);
    }

   private:
    Player& player_;
    Handler handler_;
  };
  class PlayThreadFrames;
  static DWORD WINAPI PlayThreadProc(void* arg);

  LRESULT OnMainMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnCanvasMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnControlMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  bool RegisterClasses(HICON icon);
  bool Load();
  void CreateLoadingWindow();
  void CreateControlWindow();

  // Operations of the menu, toolbar and picture besides the protocol's.
  void SlowDownFromMenu();
  void SpeedUpFromMenu();
  void SpeedFromToolbar(bool slowButton);
  void ToggleControlWindow();
  void ToggleAutoExit();
  void ShowPopupMenu();
  // Keys of the player's windows: Space, Left, Right, Home. False for others.
  bool OnKey(WPARAM key, LPARAM flags);
  void StepSeconds(std::int64_t stepMs);
  // Seeks once the frames are counted; until then the aim is kept in time.
  void SeekToFrame(std::int32_t frame);
  void OnBarClicked(std::int32_t x, std::int32_t width);
  void OnIndexed();
  void FailLate(LoadError error, std::size_t pieces);

  // PlayHost
  void ShowKeyFrame() override;
  void ShowPosition(std::int32_t frame) override;
  bool StartThread() override;
  // Waits for the play thread to end while letting the message loop run.
  void JoinThread() override;
  void ShowPlaying(bool playing) override;
  void FinishExit() override;

  bool HasToolbar() const { return control_.hwnd() && toolbar_.hwnd(); }
  SpeedButtons ReadSpeedButtons() const;
  void WriteSpeedButtons(const SpeedButtons& s);
  void LayoutCanvas();
  void PlaceControlWindow();
  void OnFrameShown(std::int32_t frame);
  LRESULT Query(WPARAM what);

  PlayerWindow main_{*this, &Player::OnMainMessage};
  PlayerWindow canvas_{*this, &Player::OnCanvasMessage};
  PlayerWindow control_{*this, &Player::OnControlMessage};
  Window loading_;
  ControlSet loadControls_;
  ControlSet controlControls_;
  Toolbar toolbar_;
  ScopedMenu menu_;  // the pop-up menu "菜单"
  bool loadFailed_ = false;  // no quit message when the windows go: the failure posts its own

  FrameView playerView_;
  OwnFile ownFile_;
  PlaybackSource source_;  // reads ownFile_
  // Counted by the pass over the recording, or estimated from the duration
  // until it is.
  std::int32_t frameCount_ = 0;
  bool countKnown_ = false;
  std::optional<std::int64_t> pendingSeekMs_;  // a seek asked for before the count
  std::int32_t frameInterval_ = 0;
  std::int32_t durationMs_ = 0;
  std::u16string totalTimeText_;

  // Written by the GUI thread and read by the play thread.
  std::atomic<std::int32_t> speedDelta_{0};
  bool autoExit_ = false;

  PlayProtocol protocol_{*this};
  ScopedHandle playThread_;

  std::int32_t keyFrameShows_ = 0;
  std::int32_t playsEnded_ = 0;
  std::atomic<std::int32_t> framesShown_{0};
};

}  // namespace korv
