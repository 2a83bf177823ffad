#pragma once
// The player program: plays the recording appended to its own executable,
// inflating it from the file as it goes, in a stretched view on one worker
// thread; seeks compose the picture of the position they go to.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "framework/Window_win.h"
#include "player/ControlWindow_win.h"
#include "player/LoadingWindow_win.h"
#include "player/OwnFile_win.h"
#include "player/PlayProtocol.h"
#include "player/PlaySpeed_win.h"
#include "player/PlayThread_win.h"
#include "player/PlaybackSource.h"
#include "player/PlayerMenu_win.h"
#include "view/FrameView_win.h"

namespace korv {

class Player : private PlayHost, private ControlWindow::Host {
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

  LRESULT OnMainMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnCanvasMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool OnMenuCommand(int id);
  void OnPlayEnded(WPARAM failed);

  bool RegisterClasses(HICON icon);
  // The load, from the main window's creation; false ends the player.
  bool Load();
  void CreateCanvas();
  bool OpenRecording();
  void ShowRecordingWindows();
  void StartPlayback();

  // Operations of the menu, toolbar and picture besides the protocol's.
  void ToggleAutoExit();
  void ShowPopupMenu();
  void StepSeconds(std::int64_t stepMs);
  // Seeks once the frames are counted; until then the aim is kept in time.
  void SeekToFrame(std::int32_t frame);
  void OnIndexed();
  void TakeFrameCount(const RecordingIndex& index);
  void FailLate(LoadError error, std::size_t pieces);

  // PlayHost
  void ShowKeyFrame() override;
  void ShowPosition(std::int32_t frame) override;
  bool StartThread() override;
  // Waits for the play thread to end while letting the message loop run.
  void JoinThread() override;
  void ShowPlaying(bool playing) override;
  void FinishExit() override;

  // ControlWindow::Host
  bool OnToolCommand(int id) override;
  // Keys of the player's windows (PlayerKey.h). False for others.
  bool OnKey(WPARAM key, LPARAM flags) override;
  void OnBarClicked(std::int32_t x, std::int32_t width) override;
  bool Exiting() const override { return protocol_.exiting(); }

  void LayoutCanvas();
  void OnFrameShown(std::int32_t frame);
  LRESULT Query(WPARAM what);

  PlayerWindow main_{*this, &Player::OnMainMessage};
  PlayerWindow canvas_{*this, &Player::OnCanvasMessage};
  ControlWindow control_{*this};
  LoadingWindow loading_;
  PlayerMenu menu_;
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

  PlaySpeed speed_{control_};
  bool autoExit_ = false;

  PlayProtocol protocol_{*this};
  // After what its runs use: a thread left running is stopped before they go.
  PlayThread playThread_{{protocol_, source_, playerView_, main_, frameInterval_, speed_.delta()}};

  std::int32_t keyFrameShows_ = 0;
  std::int32_t playsEnded_ = 0;
};

}  // namespace korv
