#pragma once
// The player program: loads the recording appended to its own executable,
// shows it in a stretched view and plays it on one worker thread.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/Bytes.h"
#include "player/PlaybackMath.h"
#include "view/FrameView_win.h"

namespace korv {

class Player {
 public:
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Creates the windows (the main window's creation loads the recording),
  // runs the message loop and returns the exit code.
  int Run(HINSTANCE instance);

 private:
  static LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK CanvasProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static DWORD WINAPI PlayThreadProc(void* arg);

  LRESULT OnMainMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnControlMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  bool RegisterClasses();
  bool Load(HWND main);
  void CreateLoadingWindow();
  void CreateControlWindow();
  void CreatePopupMenu();

  // Operations of the menu, toolbar and picture.
  void TogglePlay();
  void Replay();
  void SlowDownFromMenu();
  void SpeedUpFromMenu();
  void SpeedFromToolbar(bool slowButton);
  void ToggleControlWindow();
  void ToggleAutoExit();
  void Exit();
  void ShowPopupMenu();

  void ShowKeyFrame();
  void StartPlayThread();
  // Waits for the play thread to end while letting the message loop run.
  void JoinPlayThread();
  void FinishExit();
  void PlayLoop(std::uint32_t generation);
  void EndOfRecording(std::uint32_t generation);

  void SetPlayButtonText(const wchar_t* text);
  SpeedButtons ReadSpeedButtons() const;
  void WriteSpeedButtons(const SpeedButtons& s);
  void LayoutCanvas();
  void PlaceControlWindow();
  void OnFrameShown(std::int32_t frame);
  LRESULT Query(WPARAM what);

  HINSTANCE instance_ = nullptr;
  HWND main_ = nullptr;
  HWND canvas_ = nullptr;
  HWND loading_ = nullptr;
  HWND loadLabel_ = nullptr;
  HWND loadBar_ = nullptr;
  HWND control_ = nullptr;
  HWND toolbar_ = nullptr;
  HWND controlBar_ = nullptr;
  HMENU menu_ = nullptr;
  HIMAGELIST toolImages_ = nullptr;
  bool loadFailed_ = false;

  FrameView playerView_;
  Bytes keyFrame_;
  std::vector<Bytes> frameList_;
  std::int32_t frameCount_ = 0;
  std::int32_t frameInterval_ = 0;
  std::int32_t durationMs_ = 0;
  std::u16string totalTimeText_;

  // Written by the GUI thread and read by the play thread, and the other way
  // round at the end of the recording.
  std::atomic<std::int32_t> currentFrame_{0};
  std::atomic<std::int32_t> speedDelta_{0};
  std::atomic<std::int32_t> stopFlag_{0};
  std::atomic<bool> abort_{false};  // ends the play thread without another frame
  bool exiting_ = false;
  bool autoExit_ = false;

  // Makes a pause and the play loop's "stop now?" check one step, so that a
  // pause always lets exactly one more frame through.
  std::mutex stopMutex_;
  std::int32_t shownFrame_ = 0;
  std::int32_t framesAtPause_ = 0;

  HANDLE playThread_ = nullptr;
  HANDLE wake_ = nullptr;  // auto-reset: wakes the play thread from its wait
  std::uint32_t generation_ = 0;
  bool joining_ = false;
  bool finished_ = false;

  std::int32_t keyFrameShows_ = 0;
  std::int32_t playsEnded_ = 0;
  std::atomic<std::int32_t> framesShown_{0};
};

}  // namespace korv
