#pragma once
// The play thread of the player: one run of the play protocol at a time,
// each frame drawn in the view and reported to the main window.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "framework/Scoped_win.h"
#include "framework/Window_win.h"
#include "player/PlayProtocol.h"
#include "player/PlaybackSource.h"
#include "view/FrameView_win.h"

namespace korv {

// What a play thread reads of the player. The player outlives every play
// thread: its windows close only after the join.
struct PlayThreadParts {
  PlayProtocol& protocol;
  PlaybackSource& source;
  FrameView& view;
  const Window& main;                           // told kMsgFrameShown and kMsgPlayEnded
  const std::int32_t& frameInterval;            // set before the first run
  const std::atomic<std::int32_t>& speedDelta;  // written by the GUI thread
};

class PlayThread {
 public:
  explicit PlayThread(const PlayThreadParts& parts) : parts_(parts) {}
  // The exit has joined the thread; this covers a failed start.
  ~PlayThread();
  PlayThread(const PlayThread&) = delete;
  PlayThread& operator=(const PlayThread&) = delete;

  bool Start();
  // Waits for the thread to end while letting the message loop run.
  void Join();
  bool Alive() const;
  // Frames drawn by every run so far.
  std::int32_t framesShown() const { return framesShown_; }

 private:
  class Frames;
  static DWORD WINAPI Proc(void* arg);

  PlayThreadParts parts_;
  ScopedHandle thread_;
  std::atomic<std::int32_t> framesShown_{0};
};

}  // namespace korv
